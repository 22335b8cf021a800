/*
 * Fills a modem combo box from the installed line devices. With no devices, it puts a placeholder
 * entry in the box, disables the given controls and shows the no-modems message. When the service
 * can't be started, a message box reports it and the box stays untouched.
 */
#include "telephony/ModemList.h"

#include "settings/Message.h"
#include "settings/StringTable.h"
#include "support/Prompt.h"
#include "telephony/ModemConnection.h"

#include <QComboBox>
#include <QWidget>

namespace veltrin {

void ListModems(QComboBox *list, std::initializer_list<QWidget *> modemControls, QWidget *parent) {
    QStringList names;
    QString error;
    uint32_t count = 0;
    if (!ListModemNames(names, &error, &count)) {
        Prompt().MessageBox(parent, QStringLiteral("Can't Intialize line.\rReason: %1").arg(error),
                            QStringLiteral(" "), MB_OK);
        return;
    }
    if (!list) return;
    list->clear();
    // count is the number of devices, not the number of names found, so devices whose names all
    // failed leave the box empty, without the placeholder.
    if (count == 0) {
        list->addItem(QStringLiteral("No modems installed"));
        list->setCurrentIndex(0);
        for (QWidget *w : modemControls)
            if (w) w->setEnabled(false);
        ShowAppMessage(strNoModems, QString(), mbOkOnly, parent);
        return;
    }
    list->addItems(names);
}

} // namespace veltrin
