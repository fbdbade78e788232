#include "platform/ui/qt_app.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QInputDevice>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QPointingDevice>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QWidget>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/gui_host.h"
#include "platform/rtl/atomic_file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/system/display_env.h"
#include "platform/system/paths.h"
#include "platform/system/session_bus_env.h"
#include "platform/ui/font_config_warmup.h"
#include "platform/ui/theme_icons.h"
#include "platform/ui/app_event_source.h"
#include "platform/ui/application.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/modal_top_most.h"
#include "platform/ui/sys_color_watch.h"

namespace kv {

namespace {

QApplication* GQtApp = nullptr;
bool GNoDisplay = false;
bool GOffscreenForTests = false;
bool GPaintUnseen = false;
// The program's icon while no window is painted: drawn once one is.
std::string GUnpaintedIcon;
// The program's icon while no window has been exposed yet: drawn once the
// start's windows are painted.
std::string GIconAfterFirstPaint;
// Longest the icon waits for the event loop to run out of work (a start that
// opens a large picture or runs a batch keeps it busy for long).
constexpr int kIconLatestMs = 1000;
// Longer than a sub-window keeps its title bar's look after being sized.
constexpr int kSubWindowSettleMs = 400;

// QApplication keeps references to argc and argv for its whole life.
int GArgc = 0;
std::vector<std::string> GArgStore;
std::vector<char*> GArgv;

// The application object's own X connection while it lives on xcb.
xcb_connection_t* GXcb = nullptr;

// Deleted before Qt's own globals go (which also lets the font engine free
// its caches); the program's components go first, while Qt still works.
void DeleteQtApplication() {
  GXcb = nullptr;
  IconThemeRead();
  StopWatchingSystemColors();
  StopWatchingModalWindows();
  FreeHintWindow();
  if (Application) Application->DestroyComponents();
  QCoreApplication::sendPostedEvents();  // forms released but not yet freed, widgets to delete
  delete GQtApp;
  GQtApp = nullptr;
}

// The exit handler. Qt's xcb plug-in calls exit when the display has gone:
// where its word was not heard (the warnings turned off), the program ends
// here instead of destroying its windows under a save still running.
void DeleteQtApplicationAtExit() {
  if (DisplayConnectionLost()) EndForLostDisplay();
  DeleteQtApplication();
}

QtMessageHandler GHandlerBeforeDisplayWatch = nullptr;

// Qt's xcb plug-in says the display has gone, then calls exit, from its
// event dispatch or from Xlib's handler of a broken connection, wherever
// the program is: the exit's destructors would run under the work in hand,
// a save's threads included. The program ends first, in order.
void DisplayWatchMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (GHandlerBeforeDisplayWatch) GHandlerBeforeDisplayWatch(Type, Context, Text);
  if (Type == QtWarningMsg && Text.startsWith(QLatin1String("The X11 connection broke"))) EndForLostDisplay();
}

// The canvas asks for the application object through this when it needs fonts.
bool MakeForText() {
  try {
    EnsureQtApplication();
    return true;
  } catch (const EInvalidOperation&) {
    return false;  // a Qt application without a GUI: no text
  }
}

// Installed at load time: any program with the control layer linked in has it.
[[maybe_unused]] const bool GMakerInstalled = (SetGuiApplicationMaker(&MakeForText), true);

// The program speaks German, so Qt's own dialogs and buttons (file dialog,
// Yes/No/Cancel) do too, when the desktop has Qt's translations installed.
void InstallQtTranslation(QCoreApplication& App) {
  auto* t = new QTranslator(&App);
  if (t->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(t);
  else
    delete t;
}

// Draws the icon at the usual sizes and gives it to every window.
void ApplyProgramIcon(const std::string& SvgFile) {
  QSvgRenderer svg(QString::fromStdString(SvgFile));
  if (!svg.isValid()) return;
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    svg.render(&painter);
    painter.end();
    icon.addPixmap(p);
  }
  QApplication::setWindowIcon(icon);
  // Windows inside the main window took their title's icon when they were
  // made. For a while after it was sized, a sub-window repaints its title
  // bar from what it drew last: a repaint after that shows the new icon.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      QEvent changed(QEvent::WindowIconChange);
      QCoreApplication::sendEvent(sub, &changed);
      QTimer::singleShot(kSubWindowSettleMs, sub, [sub] { sub->update(); });
    }
}

bool GWindowExposed = false;

bool AnyWindowExposed() {
  if (!GWindowExposed)
    for (const QWindow* w : QGuiApplication::topLevelWindows())
      if (w->isExposed()) GWindowExposed = true;
  return GWindowExposed;
}

// The waiting icon is drawn when the event loop has nothing else to do: the
// first window's expose is followed by the windows a start opens in it (the
// picture named on the command line), whose first paint must not wait for
// eight renderings of the icon. A loop kept busy draws it after a second.
void ApplyProgramIconWhenIdle() {
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
    auto* once = new QObject(qApp);
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, once, [once] {
      once->deleteLater();
      ApplyWaitingProgramIcon();
    });
  }
  QTimer::singleShot(kIconLatestMs, qApp, [] { ApplyWaitingProgramIcon(); });
}

// Sees the first window the window system shows, then applies the waiting
// icon once the start's paints are done.
class TFirstExposeWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (E->type() == QEvent::Expose && Watched->isWindowType() && !GWindowExposed) {
      GWindowExposed = true;
      ApplyProgramIconWhenIdle();
      deleteLater();
    }
    return false;
  }
};

void WaitForFirstExpose() { qApp->installEventFilter(new TFirstExposeWatch(qApp)); }

int GPlatformStartFailureStatus = 1;

// A window platform that cannot start here (a graphics card or frame buffer
// that is not there) ends the process plainly and says why, instead of
// leaving a core dump: nothing has been done yet that an end would lose.
[[noreturn]] void EndForPlatformThatCannotStart() {
  const std::string named = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
  const std::string text =
      (named.empty() ? std::string("Die Fensterplattform lässt sich hier nicht starten. Starten Sie Kavrelin auf")
                     : "Die Fensterplattform \"" + named +
                           "\" aus QT_QPA_PLATFORM lässt sich hier nicht starten. Starten Sie Kavrelin ohne "
                           "QT_QPA_PLATFORM auf") +
      " einem Desktop, oder starten Sie eine Stapeldatei (.atp) mit QT_QPA_PLATFORM=offscreen ohne Bildschirm.";
  std::fflush(stdout);
  std::fprintf(stderr, "kavrelin: %s\n", text.c_str());
  ::_exit(GPlatformStartFailureStatus);
}

QtMessageHandler GHandlerBeforePlatformStart = nullptr;

// Qt's fatal error while the platform starts: Qt's own text, then the end above.
void PlatformStartMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (GHandlerBeforePlatformStart) GHandlerBeforePlatformStart(Type, Context, Text);
  if (Type == QtFatalMsg) EndForPlatformThatCannotStart();
}

// Makes the application object, whose making starts the window platform.
// Every other fatal error keeps Qt's way of ending.
QApplication* StartWindowPlatform() {
  GHandlerBeforePlatformStart = qInstallMessageHandler(PlatformStartMessage);
  auto* app = new QApplication(GArgc, GArgv.data());
  qInstallMessageHandler(GHandlerBeforePlatformStart);
  // A platform that started without a screen (linuxfb without its frame
  // buffer) fails at the first window.
  if (!QGuiApplication::primaryScreen()) EndForPlatformThatCannotStart();
  return app;
}

}  // namespace

void EnsureQtApplication() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(app))
      throw EInvalidOperation("A Qt application object without widgets already exists");
    return;
  }
  // Without a display to reach, also where the platform asked for needs one
  // that is not there (xcb without an X server), Qt would end the process:
  // the run draws into memory instead, as one without a display.
  if (!UnseenWindowPlatform(qgetenv("QT_QPA_PLATFORM").toStdString()) && !SeenDisplayInEnvironment()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GNoDisplay = true;
  }
  // Qt connects to the session bus while the first window shows.
  AvoidSessionBusAutolaunch();
  // Fonts are first needed once the application object exists; they are read meanwhile.
  if (!GNoDisplay) WarmFontConfigurationAside();
  GArgStore.clear();
  const int32_t n = ParamCount();
  std::string exe = ParamStr(0);
  GArgStore.push_back(exe.empty() ? std::string("kavrelin") : exe);
  for (int32_t i = 1; i <= n; ++i) GArgStore.push_back(ParamStr(i));
  GArgv.clear();
  for (std::string& s : GArgStore) GArgv.push_back(s.data());
  GArgv.push_back(nullptr);
  GArgc = static_cast<int>(GArgStore.size());
  GQtApp = StartWindowPlatform();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto* x11 = GQtApp->nativeInterface<QNativeInterface::QX11Application>()) GXcb = x11->connection();
    GHandlerBeforeDisplayWatch = qInstallMessageHandler(DisplayWatchMessage);
  }
  // Qt's application object sets every locale category from the environment.
  // The C library's number conversions write files and arguments (the metafile
  // converters' SVG, filter parameters, FFmpeg's frame rates), which a decimal
  // comma breaks; numbers people read follow the locale through the rtl.
  std::setlocale(LC_NUMERIC, "C");
  InstallQtTranslation(*GQtApp);
  // Qt makes its device registry on first use and frees it at exit; made now,
  // it outlives the handler below, which deletes devices that unregister.
  QPointingDevice::primaryPointingDevice();
  QInputDevice::primaryKeyboard();
  // Qt's icon cache is a static that the application object clears when it
  // goes. Made only by the first themed icon (a message box's, a speed
  // button's), it would be destroyed at exit before the handler below runs,
  // and deleting the application object would then touch a dead cache.
  // Made now, it outlives the handler. An icon named by a path makes it
  // without reading a theme (it loads the image readers, which the first
  // window needs anyway); the theme is read beside the start.
  QIcon::fromTheme(QStringLiteral("/"));
  if (!GNoDisplay) ReadIconThemeAside();
  std::atexit(DeleteQtApplicationAtExit);
  WatchSystemColors();
  WatchModalWindows();
  WatchApplicationEvents();
  Clipboard();  // the lower layers reach the desktop's clipboard from now on
  FontConfigurationRead();  // read meanwhile; text is measured from here on
}

void EnsureQtWidgets() {
  EnsureQtApplication();
  IconThemeRead();
}

void ReleaseQtApplication() {
  if (GQtApp) DeleteQtApplication();
}

bool QtApplicationExists() { return QCoreApplication::instance() != nullptr; }

void SetPlatformStartFailureStatus(int Status) { GPlatformStartFailureStatus = Status; }
bool DisplayConnectionLost() { return GXcb && xcb_connection_has_error(GXcb) != 0; }

void EndForLostDisplay() {
  // One thread ends the process; another that finds the display gone too
  // waits for that end.
  static std::atomic<bool> ending = false;
  if (ending.exchange(true))
    for (;;) ::pause();
  const std::vector<std::string> abandoned = AbandonUnfinishedWrites();
  const char* display = std::getenv("DISPLAY");
  std::fflush(stdout);
  std::fprintf(stderr,
               "kavrelin: Die Verbindung zum Bildschirm %s ist abgebrochen. Kavrelin wird beendet; nicht "
               "gespeicherte Änderungen sind verloren.\n",
               display ? display : "");
  for (const std::string& name : abandoned)
    std::fprintf(stderr, "kavrelin: \"%s\" wurde nicht gespeichert und ist unverändert.\n", name.c_str());
  // No destructor and no exit handler runs: threads still working (a save's
  // compressors) may use any of the state they would free.
  ::_exit(1);
}

bool RunningWithoutDisplay() {
  if (GNoDisplay) return true;
  if (GOffscreenForTests) return false;
  if (QCoreApplication::instance()) return UnseenWindowPlatform(QGuiApplication::platformName().toStdString());
  return !SeenDisplayInEnvironment();
}

void SetOffscreenForTests(bool On) { GOffscreenForTests = On; }

bool PaintsWindows() { return GPaintUnseen || !RunningWithoutDisplay(); }

void PaintUnseenWindows() {
  if (PaintsWindows()) return;
  GPaintUnseen = true;
  if (!GUnpaintedIcon.empty()) ApplyProgramIcon(std::exchange(GUnpaintedIcon, std::string()));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    w->setUpdatesEnabled(true);
    if (w->isVisible()) w->repaint();
  }
}

bool SetProgramIcon(const std::string& SvgFile) {
  EnsureQtApplication();
  if (!QSvgRenderer(QString::fromStdString(SvgFile)).isValid()) return false;
  // Eight sizes drawn for windows that no one sees: only a grab of them would.
  if (!PaintsWindows()) {
    GUnpaintedIcon = SvgFile;
    return true;
  }
  if (!AnyWindowExposed()) {
    // Handed to a window, the icon goes to the window system at every size
    // (and twice for a window made with it): on a start that costs more than
    // painting the window. It follows the first paint.
    const bool waiting = !GIconAfterFirstPaint.empty();
    GIconAfterFirstPaint = SvgFile;
    if (!waiting) WaitForFirstExpose();
    return true;
  }
  ApplyProgramIcon(SvgFile);
  return true;
}

void ApplyWaitingProgramIcon() {
  if (!GIconAfterFirstPaint.empty()) ApplyProgramIcon(std::exchange(GIconAfterFirstPaint, std::string()));
}

}  // namespace kv
