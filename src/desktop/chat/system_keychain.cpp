/*
 * Reads and writes secrets through QtKeychain jobs that run on after the method has returned.
 */
#include "desktop/chat/system_keychain.h"

#include <qt6keychain/keychain.h>

namespace fenwa::desktop {
namespace {

constexpr char kService[] = "com.fenwa.support";

}  // namespace

// A job deletes itself when it has finished.

void SystemKeychain::read(const QString& key, QObject* owner, std::function<void(const QString&)> done) {
  auto* job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(key);
  // The owner is the connection's context, so done is not called once the owner is gone. Any
  // error, a missing entry included, gives an empty string.
  QObject::connect(job, &QKeychain::Job::finished, owner, [job, done = std::move(done)] {
    done(job->error() == QKeychain::NoError ? job->textData() : QString());
  });
  job->start();
}

void SystemKeychain::write(const QString& key, const QString& secret) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  job->setKey(key);
  job->setTextData(secret);
  job->start();
}

}  // namespace fenwa::desktop
