// At load the plug-in finds a current GL context and the Qt application.
#include <GL/gl.h>
#include <QApplication>
#include <string>
#include <reze/MGlobal.h>

void reportGLAtLoad() {
    const GLubyte* version = glGetString(GL_VERSION);
    MGlobal::displayInfo(version ? MString((std::string("GL at load: ") + (const char*)version).c_str())
                                 : MString("OpenGL is not supported."));
    MGlobal::displayInfo(qApp ? "Qt at load" : "no Qt at load");
}
