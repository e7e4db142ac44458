// The toolkit's own Japanese: the standard dialogs (open and save files) and the standard buttons
// (Yes, No, OK, Cancel) speak the program's language whatever the user's locale.
#pragma once

class QCoreApplication;

namespace quillet {

// Loads and installs the toolkit's Japanese translations ("qtbase_ja") from the toolkit's
// translation folder, or from a "translations" folder beside the program. False when they are not
// there; the program then runs with the toolkit's built-in English.
bool installToolkitTranslations(QCoreApplication& app);

} // namespace quillet
