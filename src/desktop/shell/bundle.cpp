/*
 * Reads what was embedded in the program: the property list that names the tenant and version, the
 * logo and the support data. currentBundle parses the list anew on each call and derives the
 * bundle identifier from the tenant.
 */
#include "desktop/shell/bundle.h"

#include <string_view>

#include <QHash>
#include <QXmlStreamReader>

#include "protocol/names.h"

namespace fenwa::embedded {
std::string_view PropertyList();
std::string_view BundledLogo();
std::string_view BundledSupport();
}  // namespace fenwa::embedded

namespace fenwa::desktop {
namespace {

QHash<QString, QString> propertyTexts() {
  QHash<QString, QString> texts;
  QXmlStreamReader reader(QString::fromUtf8(embedded::PropertyList()));
  // A key is remembered until its string follows; values of other types are passed over.
  // readElementText stops at the end tag, so one element cannot match both tests. Malformed XML
  // ends the loop with the texts read so far.
  for (QString key; !reader.atEnd(); reader.readNext()) {
    if (!reader.isStartElement()) continue;
    if (reader.name() == u"key") key = reader.readElementText();
    if (reader.name() == u"string") texts.insert(key, reader.readElementText());
  }
  return texts;
}

}  // namespace

Bundle currentBundle() {
  const auto texts = propertyTexts();
  QString tenantId = texts["FenwaTenantID"];
  if (tenantId.isEmpty()) tenantId = qEnvironmentVariable("FENWA_TENANT", "demo");
  return {.tenantId = tenantId,
          .identifier = QString::fromStdString(protocol::BundleId(tenantId.toStdString())),
          .displayName = texts["CFBundleDisplayName"],
          .version = texts["CFBundleShortVersionString"]};
}

QImage bundledLogo() {
  // Decoded on the first call and kept; later calls share the image.
  static const QImage logo = QImage::fromData(QByteArrayView(embedded::BundledLogo()));
  return logo;
}

QByteArrayView bundledSupport() { return embedded::BundledSupport(); }

}  // namespace fenwa::desktop
