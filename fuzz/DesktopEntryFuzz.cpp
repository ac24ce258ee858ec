// A desktop entry in the applications folder, read as an application would be.
#include "platform/linux/GioApplicationReader.h"

#include "FuzzHome.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzHome home;
    static const platform::GioApplicationReader reader(home);
    // Each input overwrites the same entry, so the identifier expected below stays constant.
    const QString path =
        home.write(QStringLiteral("data/applications/sub/fuzz.desktop"),
                   QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<platform::ApplicationInfo> info =
        reader.readApplication(QUrl::fromLocalFile(path));
    if (info) {
        // The identifier follows from the path under applications, with the slash turned into a
        // dash: sub/fuzz.desktop gives sub-fuzz, whatever the entry says.
        if (info->bundleIdentifier != QLatin1String("sub-fuzz")) {
            fuzz::fault("a desktop entry read under another identifier");
        }
        // An entry may lack a name, but one that is present must convert to text, and displayName
        // must stay unset.
        if (info->displayName || (info->name && !info->name->toString())) {
            fuzz::fault("a desktop entry's name that is not text");
        }
    }
    return 0;
}
