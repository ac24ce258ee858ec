// Writes the arguments it was started with into $PELLORA_RECORD_DIR/<pid>.args, NUL-separated,
// all at once (written aside, then renamed), so a test can tell each argument and each process.
// Then stays for $PELLORA_RECORD_LINGER seconds (0 when unset), so it can be seen running.
#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv) {
    const QByteArray folder = qgetenv("PELLORA_RECORD_DIR");
    if (folder.isEmpty()) {
        std::fputs("argument-recorder: PELLORA_RECORD_DIR is not set\n", stderr);
        return 1;
    }
    QByteArray record;
    for (int i = 1; i < argc; ++i) {
        record.append(argv[i]);
        record.append('\0');
    }
    const QByteArray base = folder + '/' + QByteArray::number(::getpid());
    QFile file(QFile::decodeName(base + ".partial"));
    if (!file.open(QIODevice::WriteOnly) || file.write(record) != record.size()) {
        return 1;
    }
    file.close();
    if (!QFile::rename(file.fileName(), QFile::decodeName(base + ".args"))) {
        return 1;
    }
    const int linger = qEnvironmentVariableIntValue("PELLORA_RECORD_LINGER");
    if (linger > 0) {
        ::sleep(static_cast<unsigned>(linger));
    }
    return 0;
}
