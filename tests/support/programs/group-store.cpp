// The group store of this process, over the folders its environment names.
//   group-store start        loads the store, prints the first group's id, waits until the
//                            start-up rewrite is on disk and exits
//   group-store save COUNT   loads the store, prints "ready", then saves forever: each round
//                            assigns COUNT groups named after the round and waits until the
//                            groups file and the defaults mirror are on disk
// Exit status: 0 done; 1 usage; 3 a save did not land.
#include "store/AppGroup.h"
#include "platform/UserDefaults.h"
#include "store/ConfigManager.h"
#include "store/UuidText.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool countOk = false;
    const int count = arguments.size() == 2 ? arguments.at(1).toInt(&countOk) : 0;
    const bool start = arguments == QStringList{QStringLiteral("start")};
    if (!start && !(arguments.value(0) == QLatin1String("save") && countOk && count > 0)) {
        std::fputs("usage: group-store start | group-store save COUNT\n", stderr);
        return 1;
    }
    pellora::ConfigManager& store = pellora::ConfigManager::shared();
    if (start) {
        const QList<pellora::AppGroup>& groups = store.groups();
        std::printf("%s\n",
                    groups.isEmpty() ? "(none)" : qPrintable(pellora::uuidString(groups[0].id)));
        return store.synchronize() ? 0 : 3;
    }
    // The defaults storage clears what killed writers left when it is first read; the store
    // reads it only without a groups file, so read it here before telling the test.
    pellora::platform::UserDefaults::standard().object(QStringLiteral("pellora_groups"));
    std::puts("ready");
    std::fflush(stdout);
    for (int round = 1;; ++round) {
        QList<pellora::AppGroup> groups;
        for (int g = 0; g < count; ++g) {
            QList<pellora::AppItem> apps;
            for (int a = 0; a < 20; ++a) {
                apps.append({QStringLiteral("Application %1").arg(a),
                             QStringLiteral("org.example.round%1.app%2").arg(round).arg(a)});
            }
            groups.append(pellora::AppGroup::created(
                QStringLiteral("Round %1 group %2").arg(round).arg(g), QStringLiteral("📁"), apps));
        }
        store.setGroups(std::move(groups));
        if (!store.synchronize()) {
            return 3;
        }
    }
}
