// The least a program can do to show the title window: the title picture in
// a window captioned "Plenvar", and nothing else.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

class PictureWindow : public QWidget {
public:
    PictureWindow() : picture_(":/title.bmp") { resize(picture_.size()); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, picture_); }

private:
    QPixmap picture_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    PictureWindow window;
    window.setWindowTitle("Plenvar");
    window.show();
    return application.exec();
}
