// Browse: the file dialog chooses the HEX file named in the file-name field.
#include "app/TForm1.h"

namespace quillon {

void TForm1::BrowseHexClick()
{
    // The dialog opens with the file it last returned, not with the field's text.
    if (auto chosen = platform_.ExecuteOpenDialog(OpenDialogHex)) {
        OpenDialogHex.FileName = *chosen;
        Edit1.SetText(*chosen);
    } else {
        platform_.ShowMessage(std::string(text::kNoFileSelected));
    }
}

}  // namespace quillon
