// An application bundle whose Info.plist is the input, opened and read as an application.
#include "platform/Bundle.h"
#include "platform/linux/GioApplicationReader.h"

#include "FuzzHome.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace pellora;

namespace {

// A missing URL passes, since a bundle need not name the file. The added slash makes the prefix
// end at a folder boundary: with folder /a/MacOS, /a/MacOS/Fuzz passes and /a/MacOSX/Fuzz does
// not.
bool isInside(const std::optional<QUrl>& url, const QString& folder) {
    return !url || url->toLocalFile().startsWith(folder + QLatin1Char('/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and kept for later inputs; home comes first because the reader is constructed
    // from it.
    static const fuzz::FuzzHome home;
    static const platform::GioApplicationReader reader(home);
    static const QString folder = home.path("home/Applications/Fuzz.app");
    static const bool made = [] {
        home.write(QStringLiteral("home/Applications/Fuzz.app/Contents/MacOS/Fuzz"), "#");
        home.write(QStringLiteral("home/Applications/Fuzz.app/Contents/Resources/Icon.png"), "#");
        return true;
    }();
    (void)made;
    // Only this file changes between inputs, and it is truncated on writing, so no bytes of a
    // longer earlier input remain.
    home.write(QStringLiteral("home/Applications/Fuzz.app/Contents/Info.plist"),
               QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    const std::optional<platform::Bundle> bundle = platform::Bundle::open(folder);
    // The folder exists whatever the input holds, so even an unreadable Info.plist must not stop
    // it from opening.
    if (!bundle) {
        fuzz::fault("an existing bundle folder does not open");
    }
    const std::optional<QString> identifier = bundle->bundleIdentifier();
    if (identifier && identifier->isEmpty()) {
        fuzz::fault("an empty bundle identifier");
    }
    if (!isInside(bundle->executableURL(), folder + QStringLiteral("/Contents/MacOS")) ||
        !isInside(bundle->url(QStringLiteral("Icon"), QStringLiteral("png")),
                  folder + QStringLiteral("/Contents/Resources"))) {
        fuzz::fault("a bundle file outside its folder");
    }
    // The keys come from the input; the results are dropped because these lookups only have to
    // return without crashing.
    for (const auto& [key, value] : bundle->infoDictionary()) {
        (void)bundle->object(key);
        (void)bundle->url(key, QString());
    }
    const std::optional<platform::ApplicationInfo> info =
        reader.readApplication(QUrl::fromLocalFile(folder));
    // Either both identifiers exist or neither does. The second half can dereference identifier
    // because the first has already ruled out info without one.
    if (info.has_value() != identifier.has_value() ||
        (info && info->bundleIdentifier != *identifier)) {
        fuzz::fault("the application's identifier is not the bundle's");
    }
    return 0;
}
