// The program: the application object, the main window, the event loop.
#include "platform/SysUtils.h"
#include "ui/Application.h"
#include "ui/Main.h"
#include "ui/OptionForm.h"

int main(int argc, char** argv) {
  TApplication App(argc, argv);
  // After the application object, which sets the C library's locale from the environment.
  LoadFormatSettingsFromLocale();

  SatForm = new TSatForm();
  OptionForm = new TOptionForm(SatForm); // hidden until the user opens it
  SatForm->show();
  const int Result = App.exec();

  delete OptionForm;
  OptionForm = nullptr;
  delete SatForm; // stores the ticks and writes the settings
  SatForm = nullptr;
  return Result;
}
