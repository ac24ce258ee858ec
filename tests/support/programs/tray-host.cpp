// A tray as a desktop panel offers one, on the session bus: it owns org.kde.StatusNotifierWatcher,
// says a host is there, and records the items that register. Start it before the program whose
// item it should see: Qt asks for a tray once per process.
//   tray-host
// Prints "ready" once the name is owned, then "registered SERVICE PATH" for each item that
// registers and "unregistered SERVICE" when its owner leaves the bus. Commands on standard
// input, one a line, each answered on standard output and ended by "end":
//   item          "tooltip\tTEXT", "icons\tWxH WxH...", "menu\tPATH" of the last item
//   menu          its menu over com.canonical.dbusmenu, one row an entry:
//                 "entry\tID\tLABEL\tSHORTCUT\tICON" (SHORTCUT like "Control+,", ICON "none" or
//                 "WxH #rrggbb" with the colour of its most opaque pixel) or "separator\tID"
//   click LABEL   the entry of that label is clicked ("clicked" event)
//   activate      a left click on the item (Activate)
// A failure prints "error TEXT" before "end". The program ends when its standard input closes.
#include <QColor>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <unistd.h>
#include <cstdio>
#include <optional>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Flushed line by line because stdout into a pipe is block buffered; without it a reader waiting
// for "ready" or "end" would hang.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One node of a dbusmenu layout: (ia{sv}av), the children wrapped in variants.
struct LayoutNode {
    int id = 0;
    QVariantMap properties;
    QList<LayoutNode> children;
};

// Reads must follow the signature field by field. A child arrives as a variant holding a still
// undecoded structure, so it is unwrapped and handed back to this operator, which recurses down
// the tree; an empty child array ends the recursion.
const QDBusArgument& operator>>(const QDBusArgument& argument, LayoutNode& node) {
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        LayoutNode child;
        qvariant_cast<QDBusArgument>(wrapped.variant()) >> child;
        node.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// A value of a{sv} that holds a D-Bus structure or array arrives undecoded.
template <class T>
T decoded(const QVariant& value) {
    // A missing property comes in as an invalid QVariant, fails this test and yields an empty T
    // below.
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<T>(value);
    }
    return value.value<T>();
}

// The value is a list of key presses, themselves lists of keys: [["Control", ","]] gives
// "Control+,", and two presses are set apart by a space. A missing shortcut gives an empty text.
QString shortcutText(const QVariant& value) {
    QStringList presses;
    for (const QStringList& keys : decoded<QList<QStringList>>(value)) {
        presses.append(keys.join(QLatin1Char('+')));
    }
    return presses.join(QLatin1Char(' '));
}

QString iconText(const QVariant& value) {
    // Absent or unreadable data gives a null image.
    const QImage image = QImage::fromData(value.toByteArray(), "PNG");
    if (image.isNull()) {
        return QStringLiteral("none");
    }
    // Starts fully transparent, and the strict comparison keeps the first pixel of the highest
    // alpha, row by row: alphas 0, 128, 255, 255 pick the third. An image with no opaque part is
    // reported as #000000.
    QRgb strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > qAlpha(strongest)) {
                strongest = pixel;
            }
        }
    }
    return QStringLiteral("%1x%2 %3")
        .arg(image.width())
        .arg(image.height())
        .arg(QColor(strongest).name());
}

// Reads an array of images, a(iiay) (width, height, ARGB data), and gives their sizes.
QStringList imageSizes(const QDBusArgument& argument) {
    // Reading moves the caller's argument past the whole array, which item() relies on to reach
    // the tooltip's title. The pixel bytes must be read too, though they are dropped, or the
    // structure would not be at its end.
    QStringList sizes;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        sizes.append(QStringLiteral("%1x%2").arg(width).arg(height));
    }
    argument.endArray();
    return sizes;
}

// The bus-facing half: slots, signals and properties are exported by main(), and the last
// registration is kept for Host to read. QDBusContext gives the slots access to the message being
// handled.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Watcher(QDBusConnection bus) : bus_(bus), owners_(this) {
        owners_.setConnection(bus_);
        owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString& service) {
                    // Registering the same name later adds the watch again.
                    owners_.removeWatchedService(service);
                    // Runs backwards because takeAt() shifts the later entries down: after
                    // removing index 1, the old index 2 has already been looked at.
                    for (qsizetype i = items_.size() - 1; i >= 0; --i) {
                        // The slash keeps ":1.5" from matching an entry of ":1.50".
                        if (items_[i].startsWith(service + QLatin1Char('/'))) {
                            Q_EMIT StatusNotifierItemUnregistered(items_.takeAt(i));
                        }
                    }
                    say(QStringLiteral("unregistered ") + service);
                });
    }

    QStringList registeredItems() const { return items_; }
    // Fixed, as this program plays the host itself; an item that asks finds a tray to register
    // with.
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    QString service() const { return service_; }
    QString path() const { return path_; }

public Q_SLOTS:
    // Items name their bus name, or only their object path on the caller's connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        // Valid only while a bus call is being handled. "/Item" sent by ":1.42" gives service
        // ":1.42" and path "/Item"; a plain bus name gets the conventional path instead.
        const QString caller = message().service();
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service_ = caller;
            path_ = serviceOrPath;
        } else {
            service_ = serviceOrPath;
            path_ = QStringLiteral("/StatusNotifierItem");
        }
        const QString entry = service_ + path_;
        // A repeated registration is listed once, but still becomes the current item and is
        // announced again.
        if (!items_.contains(entry)) {
            items_.append(entry);
        }
        // Watches the same name that the entry begins with, so the handler in the constructor can
        // find the entry when the owner leaves.
        owners_.addWatchedService(service_);
        say(QStringLiteral("registered %1 %2").arg(service_, path_));
        Q_EMIT StatusNotifierItemRegistered(entry);
    }
    void RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    QDBusServiceWatcher owners_;
    // Bus name directly followed by object path, such as ":1.42/StatusNotifierItem".
    QStringList items_;
    // Empty until the first registration, which Host takes as "no item"; a later one overwrites
    // both this and the path.
    QString service_;
    QString path_;
};

// The command half: turns an input line into blocking calls on the item that Watcher last
// recorded. It holds a reference, so the watcher must outlive it.
class Host {
public:
    Host(QDBusConnection bus, const Watcher& watcher) : bus_(bus), watcher_(watcher) {}

    void run(const QString& line) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space, so labels may contain spaces: "click New Window" gives
        // "New Window".
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (watcher_.service().isEmpty()) {
            say(QStringLiteral("error no item"));
        } else if (command == QLatin1String("item")) {
            item();
        } else if (command == QLatin1String("menu")) {
            menu();
        } else if (command == QLatin1String("click")) {
            click(argument);
        } else if (command == QLatin1String("activate")) {
            call(watcher_.path(), itemInterface, QStringLiteral("Activate"), {0, 0});
        } else {
            say(QStringLiteral("error unknown command ") + command);
        }
        // Printed on success and failure alike, so a reader can collect lines up to it.
        say(QStringLiteral("end"));
    }

private:
    // A call to the item's owner; nothing when it failed, after saying why.
    std::optional<QList<QVariant>> call(const QString& path, const QString& interface,
                                        const QString& method, const QList<QVariant>& arguments) {
        QDBusMessage request =
            QDBusMessage::createMethodCall(watcher_.service(), path, interface, method);
        request.setArguments(arguments);
        // Blocks without running the event loop, so a new registration can't switch the item in
        // the middle of a command. A silent item costs ten seconds and then counts as an error.
        const QDBusMessage reply = bus_.call(request, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            say(QStringLiteral("error %1: %2").arg(method, reply.errorMessage()));
            return std::nullopt;
        }
        // May be an empty list, which still counts as success: callers test the optional to learn
        // whether the call was answered.
        return reply.arguments();
    }

    std::optional<QVariant> itemProperty(const QString& name) {
        const auto reply = call(watcher_.path(), propertiesInterface, QStringLiteral("Get"),
                                {itemInterface, name});
        if (!reply || reply->isEmpty()) {
            return std::nullopt;
        }
        // Get wraps its result in a variant; this takes off that one layer. Structures inside stay
        // undecoded for the caller to read.
        return reply->first().value<QDBusVariant>().variant();
    }

    // The three properties are fetched separately, so a failure prints its error and the others
    // are still reported.
    void item() {
        if (const auto tip = itemProperty(QStringLiteral("ToolTip"))) {
            // (sa(iiay)ss): icon name, images, title, text.
            const QDBusArgument argument = tip->value<QDBusArgument>();
            QString iconName;
            QString title;
            QString text;
            argument.beginStructure();
            argument >> iconName;
            imageSizes(argument);
            argument >> title >> text;
            argument.endStructure();
            // The title is what gets printed; the text was read to complete the structure.
            say(QStringLiteral("tooltip\t") + title);
        }
        if (const auto pixmaps = itemProperty(QStringLiteral("IconPixmap"))) {
            say(QStringLiteral("icons\t") +
                imageSizes(pixmaps->value<QDBusArgument>()).join(QLatin1Char(' ')));
        }
        if (const auto menuPath = itemProperty(QStringLiteral("Menu"))) {
            say(QStringLiteral("menu\t") + menuPath->value<QDBusObjectPath>().path());
        }
    }

    // Fetches the menu afresh for both menu() and click(), and leaves its path in menuPath_ for
    // the click event.
    std::optional<LayoutNode> layout() {
        const auto menuPath = itemProperty(QStringLiteral("Menu"));
        if (!menuPath) {
            return std::nullopt;
        }
        // The result of AboutToShow is not looked at: if it fails, an error line is printed and
        // the layout is still requested.
        menuPath_ = menuPath->value<QDBusObjectPath>().path();
        // As a panel does before it draws the menu.
        call(menuPath_, menuInterface, QStringLiteral("AboutToShow"), {0});
        // Asks from the root entry 0, to unlimited depth (-1), with an empty name list meaning all
        // properties.
        const auto reply =
            call(menuPath_, menuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        // The reply is a revision number followed by the root node, hence index 1 below.
        if (!reply || reply->size() < 2) {
            return std::nullopt;
        }
        LayoutNode root;
        reply->at(1).value<QDBusArgument>() >> root;
        return root;
    }

    void menu() {
        const std::optional<LayoutNode> root = layout();
        if (!root) {
            return;
        }
        // Top level only; entries of submenus are decoded but not printed.
        for (const LayoutNode& child : root->children) {
            const QVariantMap& p = child.properties;
            // dbusmenu leaves out properties at their default, so a missing "visible" means shown
            // and a missing "type" an ordinary entry.
            if (p.value(QStringLiteral("visible"), true).toBool() == false) {
                continue;
            }
            if (p.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
                say(QStringLiteral("separator\t%1").arg(child.id));
                continue;
            }
            // The three texts go into one arg() call, which fills them in a single pass; chained
            // calls would treat a "%3" inside a label as a placeholder.
            say(QStringLiteral("entry\t%1\t%2\t%3\t%4")
                    .arg(child.id)
                    .arg(p.value(QStringLiteral("label")).toString(),
                         shortcutText(p.value(QStringLiteral("shortcut"))),
                         iconText(p.value(QStringLiteral("icon-data")))));
        }
    }

    void click(const QString& label) {
        const std::optional<LayoutNode> root = layout();
        if (!root) {
            return;
        }
        for (const LayoutNode& child : root->children) {
            // Exact match, and the first of several equal labels wins.
            if (child.properties.value(QStringLiteral("label")).toString() == label) {
                // Event takes id, event name, a variant and an unsigned timestamp; QDBusVariant
                // and 0u give the arguments those D-Bus types. On failure call() has already
                // printed the error.
                if (call(menuPath_, menuInterface, QStringLiteral("Event"),
                         {child.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                          0u})) {
                    say(QStringLiteral("clicked ") + label);
                }
                return;
            }
        }
        say(QStringLiteral("error no entry ") + label);
    }

    QDBusConnection bus_;
    const Watcher& watcher_;
    QString menuPath_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher(bus);
    // The object goes up before the name is taken, so a program that reacts to the name appearing
    // finds it there to answer.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(watcherService)) {
        std::fprintf(stderr, "tray-host: org.kde.StatusNotifierWatcher is taken\n");
        return 1;
    }
    bus.registerService(
        QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid()));
    say(QStringLiteral("ready"));

    Host host(bus, watcher);
    // Carries an unfinished line over to the next read: "me" and then "nu\nitem\n" run "menu" and
    // "item".
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // At end of input the descriptor stays readable, so the notifier would keep firing
            // until the loop stops.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            // Blank lines are skipped without an answer, not even "end".
            if (!line.isEmpty()) {
                host.run(line);
            }
        }
    });
    return QCoreApplication::exec();
}

#include "tray-host.moc"
