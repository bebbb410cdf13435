// A form with two field edits and a field memo on one query holder, typed
// into on a real X server with synthesised input: leaving each control saves
// it (the first save creating the row), and the saved archive, opened again,
// shows what was typed.
#include <gtest/gtest.h>

#include "controls/orvante_edit.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"

namespace vcl {
namespace {

using qarntest::S;

class FieldFormX11Test : public X11Fixture, public qarntest::BoundArchive {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    OpenArchive("form.qrn");
    ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,name,city,notes", "LTTT")));
    ASSERT_TRUE(archive.Save(false));
    Bind("select * from People order by id");
    form = NewForm(80, 60, 360, 260, clBtnFace);
    name = Field<TOrvanteEdit>("name", 10, 10, 200, 24);
    city = Field<TOrvanteEdit>("city", 10, 50, 200, 24);
    notes = Field<TOrvanteMemo>("notes", 10, 90, 300, 100);
    ds.SetConnected(true);
    ASSERT_TRUE(ds.GetConnected());
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  template <class C>
  C* Field(const char* field, int left, int top, int width, int height) {
    auto* control = new C(form);
    control->SetParent(form);
    control->SetBounds(left, top, width, height);
    control->SetFieldName(field);
    control->SetOrvanteDataSource(&src);
    control->SetTabStop(true);
    return control;
  }
  void ClickInto(TControl* control) {
    TRect window = WindowScreenRect(*form);
    TPoint at = control->FormOrigin();
    ClickAt(window.Left + at.x + 8, window.Top + at.y + 8);
    Settle();
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const char key[2] = {*c, 0};
      xt::Key(display, key);
    }
    Settle();
  }

  TForm* form = nullptr;
  TOrvanteEdit* name = nullptr;
  TOrvanteEdit* city = nullptr;
  TOrvanteMemo* notes = nullptr;
};

TEST_F(FieldFormX11Test, TypedFieldsAreSavedIntoANewRowAndComeBackAfterReload) {
  ASSERT_EQ(ds.GetRowCount(), 0);
  ClickInto(name);
  ASSERT_TRUE(name->Focused());
  Type("dario");
  ClickInto(city);  // leaving the name creates the row and writes it
  ASSERT_TRUE(city->Focused());
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(ds.GetCurrentRow(), 0);
  Type("como");
  ClickInto(notes);
  Type("tall");
  ClickInto(name);
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 0, -1)), "como");
  EXPECT_EQ(S(ds.GetTextFieldByName("notes", 0, -1)), "tall");

  ASSERT_TRUE(archive.Save(false));
  archive.SetConnected(false);
  EXPECT_EQ(std::string(name->Text().c_str()), "");
  archive.SetConnected(true);  // the holder reconnects by itself
  Settle();
  ASSERT_TRUE(ds.GetConnected());
  ds.First();
  EXPECT_EQ(std::string(name->Text().c_str()), "dario");
  EXPECT_EQ(std::string(city->Text().c_str()), "como");
  EXPECT_EQ(std::string(notes->Text().c_str()), "tall");
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
