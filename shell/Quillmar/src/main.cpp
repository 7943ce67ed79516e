// The workbench program: for now the bare main window; the start-up pipeline
// comes with the shell.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmar");
    QMainWindow window;
    window.setWindowTitle("Quillmar");
    auto* label = new QLabel(QObject::tr("Quillmar — gene expression programming workbench"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.statusBar()->showMessage(QObject::tr("Ready"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
