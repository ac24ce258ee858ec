/*
 * Vets web addresses and reduces a kernel version to three numbers.
 */
#include "platform/UpdateEngine.h"

#include <QStringList>

namespace pellora::platform {

bool isSecureWebAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString systemVersionText(const QString& kernelVersion) {
    QStringList numbers;
    qsizetype at = 0;
    while (numbers.size() < 3) {
        qsizetype end = at;
        // isDigit() also accepts digits of other scripts, hence the ASCII bound.
        while (end < kernelVersion.size() && kernelVersion.at(end).isDigit() &&
               kernelVersion.at(end).unicode() < 128) {
            ++end;
        }
        bool ok = false;
        const unsigned number = kernelVersion.mid(at, end - at).toUInt(&ok);
        // An empty run of digits or a number too large for unsigned ends the scan: "6.x" gives
        // "6.0.0".
        if (!ok) {
            break;
        }
        // Printing the parsed number drops leading zeros, so "6.05" gives "6.5.0".
        numbers.append(QString::number(number));
        if (end >= kernelVersion.size() || kernelVersion.at(end) != QLatin1Char('.')) {
            break;
        }
        at = end + 1;
    }
    while (numbers.size() < 3) {
        numbers.append(QStringLiteral("0"));
    }
    return numbers.join(QLatin1Char('.'));
}

}  // namespace pellora::platform
