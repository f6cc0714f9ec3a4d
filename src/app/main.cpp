// The entry the host program calls once it has loaded this library.
#include "core/catalog.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/guide_store.h"
#include "core/fallas.h"
#include "core/http.h"
#include "core/image_cache.h"
#include "core/log.h"
#include "core/now_next.h"
#include "core/platform/app_version.h"
#include "core/platform/memory_tuning.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/platform/url_opener.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/updater.h"
#include "core/settings.h"
#include "core/xtream.h"
#include "frame/services.h"
#include "shell/main_window.h"
#include "shell/startup_trace.h"
#include "ui/brand_logo.h"
#include "ui/brand_theme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <qcoro/qcorotask.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
// C linkage keeps the symbol name unmangled, so the host can look the entry up by its plain name.
#define MIRAL_EXPORT extern "C" __declspec(dllexport)
#else
#define MIRAL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Empty strings mean "not given". `unknown` keeps the first unrecognised option only, which is the
// one reported.
struct Args {
    bool help = false;
    bool version = false;
    std::string panel;
    std::string unknown;
};

// Reads the panel both as "--panel URL" and as "--panel=URL", where substr(8) drops the prefix;
// the last one given wins. A bare "--panel" at the very end has no value to take, so it falls
// through to the unknown options. Words without a leading dash are ignored.
Args parseArgs(int argc, char** argv)
{
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            a.help = true;
        else if (arg == "--version")
            a.version = true;
        else if (arg == "--panel" && i + 1 < argc)
            a.panel = argv[++i];
        else if (arg.rfind("--panel=", 0) == 0)
            a.panel = arg.substr(8);
        else if (a.unknown.empty() && arg.rfind("-", 0) == 0)
            a.unknown = arg;
    }
    return a;
}

void printHelp()
{
    // Kept in a named variable because printf gets a pointer into its bytes.
    const QByteArray panel = Settings::builtIn().panelBase.toUtf8();
    std::printf("Uso: MIRALTV [opciones]\n"
                "\n"
                "Opciones:\n"
                "  --panel URL    Dirección base del panel de la marca (sin barra final).\n"
                "                 También se puede dar con la variable de entorno MIRALTV_PANEL.\n"
                "                 Por omisión: %s\n"
                "  --version      Muestra la versión y termina.\n"
                "  -h, --help     Muestra esta ayuda y termina.\n",
                panel.constData());
}

// Qt ends the process on its own when no window system can be reached; turn
// that into our exit code 1 with one line that says why.
bool gCreatingWindow = false;
QtMessageHandler gPreviousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only a fatal message raised while QApplication is being constructed is turned into the exit
    // code; later ones take the usual way.
    if (type == QtFatalMsg && gCreatingWindow) {
        std::fprintf(stderr, "MIRALTV: no se pudo crear la ventana: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        // Leaves without running destructors or atexit handlers, since the application object is
        // only half built here. Streams need not be flushed by _Exit, hence the fflush before it.
        std::_Exit(1);
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

bool displayAvailable()
{
#if defined(Q_OS_LINUX)
    // An explicitly chosen platform plug-in, such as offscreen, may need no display server, so the
    // choice is left to Qt. A variable that is set but empty counts as unset in all three checks.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

void loadSpanishTranslations(QApplication& app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt searches the translator installed last first, so qt_es takes precedence over qtbase_es
    // where both have a text. A catalogue that is not found is skipped and its text stays
    // untranslated.
    for (const char* name : {"qtbase_es", "qt_es"}) {
        auto* t = new QTranslator(&app);
        if (t->load(QString::fromLatin1(name), dir))
            app.installTranslator(t);
        else
            delete t;
    }
}

// Cached configuration first, then the stored sign-in: neither waits on the network.
QCoro::Task<void> startUp(RemoteConfig& config, Session& session)
{
    // The session starts only after the configuration is ready; it was built with a pointer to it.
    co_await config.init();
    co_await session.init();
}

} // namespace

// Builds the services as locals, each after the ones it refers to, so that they are destroyed in
// the reverse order, window first, once the event loop ends. Keep that order when adding one.
// Returns 0 after --help or --version, 1 without a display, otherwise the event loop's code.
MIRAL_EXPORT int miral_app_main(int argc, char** argv)
{
    // Before any thread exists: an allocator arena made before it stays.
    memory::tuneAllocator();
    const Args args = parseArgs(argc, argv);
    // Answered before QApplication exists, so both options work on a machine without a display.
    // Help wins when both are given.
    if (args.help) {
        printHelp();
        return 0;
    }
    if (args.version) {
        std::printf("Miral TV %s\n", AppVersion::current().full().toUtf8().constData());
        return 0;
    }
    if (!args.unknown.empty())
        std::fprintf(stderr, "MIRALTV: opción desconocida %s (se ignora; --help muestra las opciones)\n",
                     args.unknown.c_str());
    if (!displayAvailable()) {
        std::fputs("MIRALTV: no se pudo crear la ventana: no hay pantalla disponible (DISPLAY)\n", stderr);
        return 1;
    }

    // Installed before QApplication, whose constructor is where a missing window system shows up.
    gPreviousHandler = qInstallMessageHandler(messageHandler);
    gCreatingWindow = true;
    // The names are set before anything asks for a path, as QStandardPaths and QSettings build
    // their locations from them.
    QApplication::setOrganizationName(QStringLiteral("MiralTV"));
    QApplication::setApplicationName(QStringLiteral("MiralTV"));
    QApplication::setApplicationDisplayName(QStringLiteral("Miral TV"));
    // Docks match the window to the installed desktop entry, and its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("miraltv"));
    QApplication::setApplicationVersion(AppVersion::current().full());
    QApplication app(argc, argv);
    gCreatingWindow = false;
    // Set in code for every window: Qt's Windows plug-in would otherwise take
    // only the executable's IDI_ICON1, and other systems have no such thing.
    QApplication::setWindowIcon(BrandLogo::windowIcon());

    // The player library reads numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    // Affects only what goes through QLocale, such as dates; the C locale set above is left alone.
    QLocale::setDefault(QLocale(QLocale::Spanish));
    loadSpanishTranslations(app);
    applyBrandTheme(app);

    // The command line is applied over the environment, so --panel wins over MIRALTV_PANEL. Both
    // must be settled here: the constructors below take the panel's address, and Services gets its
    // own copy of the settings.
    Settings settings = Settings::fromEnvironment();
    if (!args.panel.empty())
        settings.panelBase = Settings::cleanBase(QString::fromStdString(args.panel));

    Http http;
    Prefs prefs(Prefs::defaultPath());
    KeychainSecretStore secrets(settings.secretService);
    UrlOpener urls;
    RemoteConfig config(http, prefs, settings.panelBase, settings.supportPhone, Clock::system());
    Session session(&config, http, prefs, secrets);
    Catalog catalog(session, Clock::system(), Catalog::defaultSupportDir());
    ProfileStore profiles(session, http, prefs, settings.panelBase, Clock::system());
    Fallas fallas(http, settings.panelBase, Clock::system(), AppVersion::current().name, AppVersion::osText());
    // The line is asked of the session on each call, so a lookup after another sign-in uses the
    // new one.
    NowNext nowNext(
        Clock::system(), [&session](int streamId) { return NowNext::fromLine(session.xtream())(streamId); },
        [&catalog](int streamId) { return catalog.liveById(streamId); });
    // Filled by position, so the values must follow the order of the fields in Services. The
    // pointers after the last one start as null and are set below, before the window is built.
    Services services{config,
                      session,
                      catalog,
                      profiles,
                      http,
                      prefs,
                      Clock::system(),
                      urls,
                      fallas,
                      settings,
                      [&catalog, &profiles, &nowNext] {
                          catalog.reset();
                          profiles.clear();
                          nowNext.reset();
                      }};
    ImageCache images(http, ImageCache::defaultDirectory());
    services.images = &images;
    EventsStore events(catalog, http, settings.panelBase, Clock::system());
    services.events = &events;
    Updater updater(http, settings.panelBase);
    services.updater = &updater;
    GuideStore guide(http, Clock::system(), Catalog::defaultSupportDir());
    services.guide = &guide;
    // nowNext is the context object, so the connection ends with it; guide is declared later and
    // therefore goes first.
    QObject::connect(&guide, &GuideStore::changed, &nowNext, [&guide, &nowNext] { nowNext.setGuide(guide.guide()); });
    services.nowNext = &nowNext;

    MainWindow window(services);
    startup_trace::install(window, catalog);
    window.prepare();

    // Not awaited: the coroutine runs until it first has to wait, and is resumed by the event loop
    // started below.
    startUp(config, session);

    const int code = app.exec();
    // Runs while everything that refers to config still exists, ahead of the destructors.
    config.dispose();
    return code;
}
