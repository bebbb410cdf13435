// The keys that close a program's window: Ctrl+Q, and Esc where it means nothing else.
#include "platform/vcl/quit_keys.h"

namespace vcl {

bool IsQuitKey(Word key, TShiftState shift, bool escape) {
  const bool other = shift.Contains(ssAlt) || shift.Contains(ssShift);
  if (key == 'Q') return shift.Contains(ssCtrl) && !other;
  return escape && key == VK_ESCAPE && !other && !shift.Contains(ssCtrl);
}

void CloseOnQuitKeys(TForm* form, bool escape) {
  if (!form) return;
  form->SetKeyPreview(true);
  TKeyEvent previous = form->OnKeyDown;
  form->OnKeyDown = [form, previous, escape](TObject* sender, Word& key, TShiftState shift) {
    if (IsQuitKey(key, shift, escape)) {
      key = 0;
      form->Close();
      return;
    }
    if (previous) previous(sender, key, shift);
  };
}

}  // namespace vcl
