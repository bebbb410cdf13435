// clsGraf: a box diagram. It owns its boxes (a list keyed by box name, in
// drawing order; names may repeat and lookups find the first), the selected
// box, the group box it is nested in, the size of the drawing area and a
// measuring grid that coordinates can snap to. It paints itself, finds the
// box under a point, removes boxes with their links, starts compute walks
// and writes and reads itself as key=value lines (box_diagram_text.cpp).
//
// GUI thread only.
#pragma once

#include <string>

#include "print/diagram_box.h"

namespace qarngrafica {

class clsGraf : public clsCollection<clsBox> {
 public:
  // owner: the group whose nested diagram this is; null for a root diagram.
  explicit clsGraf(clsBoxGroup* owner);
  ~clsGraf() override;

  // Drops the selection and deletes every box. The owner group stays.
  void Clear();
  // Appends box under name; the diagram owns it from now on.
  void Add(const clsString& name, clsBox* box);
  clsBox* GetBox(int index) const;
  // The first box of that name, or null.
  clsBox* GetBox(const clsString& name) const;
  clsBox* FindBox(const clsString& name) const { return GetBox(name); }
  int GetBoxCount() const { return Count(); }

  // The drawing area and the grid; a count <= 0 takes a tenth of the size.
  void SetPage(int width, int height, int columns, int rows);
  // Between coordinates and grid cells; a zero page size or count gives 0
  // rather than faulting.
  int X2Chars(int x) const;
  int Y2Chars(int y) const;
  int Chars2X(int c) const;
  int Chars2Y(int r) const;
  // The coordinate moved to its grid cell's first coordinate when snapping
  // is on and the axis has a grid; otherwise unchanged.
  int SnapX(int x) const;
  int SnapY(int y) const;

  // Paints the grid, the boxes in list order and then all links above them.
  // Failures stop the painting silently.
  void DrawOn(vcl::TCanvas* canvas, bool fill, bool showName, bool showText, bool drawFlags) const;
  // The last box hit at (x, y), skipping locked boxes unless UnlockAll.
  clsBox* FindBoxAt(int x, int y) const;
  // Removes the first box of that name with every link to and from it.
  void RemoveBox(const clsString& name);
  // Largest Right / Bottom of the frames; 0 when empty.
  int GetExtentRight() const;
  int GetExtentBottom() const;
  // Appends the names of the boxes of that kind; the list's count.
  int GetNames(const clsString& typeName, qarnbase::clsCStrings& names) const;
  // Adds a copy of the script of every box of that kind under its name; the
  // collection's count.
  int GetScripts(const clsString& typeName, clsCollection<clsStrings>& scripts) const;
  // Runs the compute walk from the first box of that name; false when there
  // is none or the walk failed (ComputeError then says why when a cycle was
  // met).
  bool Compute(const clsString& name, bool upstream, bool reset);

  // The text form: "{", "clsGraf=", "Title=", one block per box, "}".
  void Save(clsConfig& lines) const;
  // Reads the text form leniently: unknown kinds and keys are skipped, bad
  // numbers read as 0, and a failure ends the reading with what was read so
  // far. The name and title are read back with the boxes.
  void Load(const clsConfig& lines);
  // The same for lines first..end-1 of a longer text (a group's block).
  void LoadRange(const clsConfig& lines, int first, int end);
  // Reads the text form of outside input: bad numbers, unknown keys and
  // kinds, unbalanced blocks, nesting deeper than 32 groups and sizes beyond
  // reason throw qarnbase::clsException naming the line, and leave the
  // diagram as it was.
  void LoadChecked(const clsConfig& lines);
  // The text form from / to a file, one line per entry. LoadFromFile reads
  // with LoadChecked and also refuses files over 16 MiB; both throw
  // qarnbase::clsException when the file cannot be read or written.
  void LoadFromFile(const clsString& path);
  void SaveToFile(const clsString& path) const;
  // The text SaveToFile writes: what an editor compares to tell whether
  // the diagram changed since it was last read or written.
  std::string Text() const;

  clsBoxGroup* Owner = nullptr;
  clsBox* Selected = nullptr;
  vcl::TColor GridColor = vcl::clSilver;
  bool GridShow = false;
  bool GridAlignTo = true;
  int Columns = 97;
  int Rows = 66;
  int PageWidth = 2100;
  int PageHeight = 2970;
  clsString GrafName;
  clsString Title;
  bool UnlockAll = false;
  // Why the last Compute failed when it met a cycle ("Ciclo nel diagramma:
  // A -> B -> A"); empty otherwise.
  clsString ComputeError;
};

}  // namespace qarngrafica
