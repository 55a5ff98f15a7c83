/*
 * Creates the application object first, then sets the window icon and runs the launcher form.
 */
#include "Application.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    forms::Application application(argc, argv);
    QApplication::setWindowIcon(QIcon(":/plenvar.ico"));
    return application.run(forms::defaultInstance<frmQorvik>());
}
