// A desktop entry in the applications folder, read as an application would be.
#include "platform/FileLocations.h"
#include "platform/linux/GioApplicationReader.h"

#include "FuzzHome.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace pellora;

namespace {

class HomeLocations : public platform::FileLocations {
public:
    explicit HomeLocations(const fuzz::FuzzHome& home) : home_(home) {}
    QString applicationSupportDirectory() const override { return home_.path("data"); }
    QString applicationsDirectory() const override { return home_.path("home/Applications"); }
    QString temporaryDirectory() const override { return home_.path("tmp"); }
    QString configurationDirectory() const override { return home_.path("config"); }
    QString homeDirectory() const override { return home_.path("home"); }

private:
    const fuzz::FuzzHome& home_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzHome home;
    static const HomeLocations locations(home);
    static const platform::GioApplicationReader reader(locations);
    const QString path =
        home.write(QStringLiteral("data/applications/sub/fuzz.desktop"),
                   QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<platform::ApplicationInfo> info =
        reader.readApplication(QUrl::fromLocalFile(path));
    if (info) {
        if (info->bundleIdentifier != QLatin1String("sub-fuzz")) {
            fuzz::fault("a desktop entry read under another identifier");
        }
        if (info->displayName || (info->name && !info->name->toString())) {
            fuzz::fault("a desktop entry's name that is not text");
        }
    }
    return 0;
}
