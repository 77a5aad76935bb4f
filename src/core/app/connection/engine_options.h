#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app/machine.h"
#include "core/config/builder.h"

// The steps towards the builder's input that the user's engine and the test engines share.
namespace fenwa::app {

// Installs the rule sets, and fills in what depends only on the tenant, the data folder and the profile.
Result<config::Options> BaseOptions(const tenant::Config& tenant, const store::Store& store,
                                    const sub::Profile& profile, std::string_view cacheFile);

// Fills in DNS servers that answer now; waits for the probes unless they are warm.
void ChooseDNS(config::DnsProbes& probes, const sub::Profile& profile, const std::vector<sub::Node>& nodes,
               config::Options& options);
// That choice in one short line, for the network report.
std::string DescribeDNS(const config::Options& options);

}  // namespace fenwa::app
