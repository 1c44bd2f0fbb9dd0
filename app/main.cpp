/*
 * Creates the application object, which widgets need first, then shows the window and runs the
 * event loop.
 */
#include <QApplication>

#include "app/varnel_form.hpp"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  varnel::TVarnel_Form Varnel_Form;
  Varnel_Form.show();
  return application.exec();
}
