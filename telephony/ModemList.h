#pragma once

// The setup dialog's list of modems.

#include <initializer_list>

class QComboBox;
class QWidget;

namespace veltrin {

// Fills list with the installed modems, or shows "No modems installed", disables modemControls
// and gives message 312. A service that can't be initialised is reported in a message box.
void ListModems(QComboBox *list, std::initializer_list<QWidget *> modemControls, QWidget *parent);

} // namespace veltrin
