// ravdump's entry: command line, application object, style and names, the
// main window and the event loop.

#include <QApplication>
#include <Qt>

#include "start_up.h"
#include "tab_dialog.h"

int main(int argc, char **argv)
{
    parse_args(argc, argv);
    // The window draws nothing with OpenGL: without this, Qt's X11 platform
    // loads the GL integration and with it the system's GL drivers (Mesa's
    // load LLVM), which costs start-up time and memory for nothing. A value
    // the user set is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QApplication::setStyle("fusion");
    QCoreApplication::setOrganizationName("Dummy Project");
    QCoreApplication::setApplicationName("Dummy name");

    TabDialog dialog(dialog_path(argc, argv));
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    // Leaving the loop destroys the dialog, whose cartridge tab waits for a
    // running transfer to finish its file.
    return app.exec();
}
