// TQarnKestro: construction, properties, the mode machine and the lesson file.
#include "app/qarn_kestro.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/timer.h"
#include "QarnOrvante/archive/archive.h"
#include "app/lesson_index.h"
#include "app/lesson_rows.h"
#include "app/lesson_sound.h"
#include "app/qarn_kestro_packer.h"
#include "app/recording_file.h"
#include "framework/utilitiescomuni.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/language.h"
#include "platform/vcl/property.h"

using namespace vcl;

const char* const kKestroSettingsKey = "Software\\Qarn\\Kestro";

namespace {

constexpr const char* kFrameFields =
    "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,"
    "TxtStart,TxtTicks";
constexpr const char* kFrameTypes = "LLTTTLLLLLLLLLL";
constexpr const char* kFrameQuery = "select * from Frames order by Timer,idFrame";
// How often a recording is saved into its working file when the settings
// name no other interval.
constexpr int kDefaultFlushSeconds = 60;

AnsiString Quoted(const clsString& path) { return "\"" + ShownPath(path.c_str()) + "\""; }

// What a file must hold to be played: the "Frames" table with every field
// of a lesson.
bool HoldsLesson(orvante::clsArchivio& archive) {
  orvante::clsRowSet* frames = archive.FindRowSet("Frames");
  if (!frames) return false;
  const orvante::clsTableInfo& info = frames->GetTableInfo();
  orvante::clsTableInfo wanted(/*owner=*/nullptr, "Frames", kFrameFields, kFrameTypes);
  for (int i = 0; i < wanted.GetColCount(); ++i)
    if (info.GetFieldColumn(wanted.GetFieldName(i)) < 0) return false;
  return true;
}

// Loads path into archive as a lesson: an archive of the key, whole, with
// the table of frames. A recording's working file may end in an append a
// crash cut short: with recording, its rows read whole are taken. Unless
// owner, the archive only reads the file and takes no owner lock: a look
// at a file, or a working file whose lock its clsRecordingFile holds (a
// second lock of this process on it would be refused).
// With readUpTo above 0, only the start of the file is read (the archive's
// ReadUpTo): a look at its first rows. With leaveTexts above 0, texts
// longer than that stay in the file (the archive's LeaveTextsOver). With
// index, the rows of "Frames" go into it as they are read, and the archive
// keeps the table's description alone (the archive's TakeRow).
bool LoadLessonArchive(orvante::clsArchivio& archive, const clsString& path, int key, bool recording = false,
                       bool owner = false, long long readUpTo = 0, int leaveTexts = 0,
                       clsLessonIndex* index = nullptr) {
  orvante::clsArchivio::clsLoadArchive options;
  if (index)
    options.TakeRow = [index](const orvante::clsRowSet& table, const orvante::clsRow& row, bool change) {
      return index->Take(table, row, change);
    };
  options.Key = key;
  options.LeaveTextsOver = leaveTexts;
  options.ReadOnly = !owner;
  options.ReadUpTo = readUpTo;
  options.CreateSystemTables = true;
  // Lessons come from anywhere (the web site, other people): formulas a
  // file may carry get no rights.
  options.Untrusted = true;
  if (archive.LoadArchive(path, &options) != 1 || !HoldsLesson(archive)) return false;
  if (archive.IsCorrupted() && !(recording && archive.DamagedInChangesOnly())) return false;
  // A lesson is what the player can open: its frame query too (rows of
  // extreme ids can leave a table no query takes).
  const int q = archive.SqlQuery(kFrameQuery, 0, clsString());
  if (q < 0) return false;
  archive.SqlClose(q);
  if (index) index->Finish();
  return true;
}

// The mode the lesson at target is written with: that of the lesson there,
// so a lesson recorded again keeps who may read it; a new lesson gets the
// mode of any new file (not the private one of a new archive).
mode_t LessonMode(const clsString& target) {
  struct stat st;
  if (::stat(qarntext::OsPath(target.c_str()).c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the file behind fd the mode of the lesson at target.
void KeepLessonMode(int fd, const clsString& target) { ::fchmod(fd, LessonMode(target)); }

// The sound of a recording cut short: its first row still of kind "mou",
// holding the WAV header of its format, and the pieces of its sound ("wav+")
// after it. Each piece is checked in turn: its place (the recorder writes
// each piece's offset among the pieces' bytes into TxtStart, so a piece
// repeated, missing or out of order shows; pieces all at 0 come from a
// recorder that wrote none) and that it inflates as the packer made it.
// The sound is what the pieces make up to the first that fails.
struct tagRecordingSound {
  std::vector<int> pieces;                // the rows of the pieces, in the query's order
  int whole = 0;                          // how many of them, from the first, make the sound
  tagSoundEnd end = tagSoundEnd::kWhole;  // why the sound ends before the last
  clsString head, tail;
  int lastTime = 0, lastId = 0;
  int64_t bytes = 0;  // the bytes of the whole pieces
};

// Reads the sound of the recording open as query q into sound, as far as
// the player, holding a sound to maxBytes, will take it; false when its
// first row is no sound row of a recording cut short.
bool ReadRecordingSound(orvante::clsArchivio& archive, int q, uint64_t maxBytes, tagRecordingSound& sound) {
  const int rows = archive.SqlGetRowCount(q);
  if (rows <= 0 || archive.SqlGetTextFieldByNameRow(q, 0, "Type", -1).Compare("mou") != 0) return false;
  clsString format = archive.SqlGetTextFieldByNameRow(q, 0, "Frame", -1);
  bool placed = false;
  for (int r = 1; r < rows; ++r) {
    if (archive.SqlGetTextFieldByNameRow(q, r, "Type", -1).Compare("wav+") == 0) {
      sound.pieces.push_back(r);
      placed = placed || archive.SqlGetIntFieldByNameRow(q, r, "TxtStart", -1) != 0;
    }
    sound.lastTime = std::max(sound.lastTime, archive.SqlGetIntFieldByNameRow(q, r, "Timer", -1));
    sound.lastId = std::max(sound.lastId, archive.SqlGetIntFieldByNameRow(q, r, "idFrame", -1));
  }
  if (sound.pieces.empty()) return true;
  if (format.IsEmpty() || !format.Decompress()) {
    sound.end = tagSoundEnd::kBadFormat;
    return true;
  }
  const int frameColumn = archive.SqlGetFieldColumn(q, "Frame");
  // The pieces are read one at a time where they lie, never joined: a long
  // lesson's sound is not held twice.
  std::vector<int64_t> ends;
  int64_t offset = 0;
  auto piece = [&](int i, clsString& into) {
    const int row = sound.pieces[static_cast<size_t>(i)];
    if (placed && static_cast<uint32_t>(archive.SqlGetIntFieldByNameRow(q, row, "TxtStart", -1)) !=
                      static_cast<uint32_t>(offset))
      return false;
    into = archive.SqlGetTextFieldByColumnRow(q, row, frameColumn, -1);
    offset += into.Length();
    ends.push_back(offset);
    return true;
  };
  sound.whole = RecoveredSoundPieces(format, static_cast<int>(sound.pieces.size()), piece, sound.head,
                                     sound.tail, maxBytes, &sound.end);
  sound.bytes = sound.whole > 0 ? ends[static_cast<size_t>(sound.whole - 1)] : 0;
  // The tail goes after every row (by time, then id): with the ids and the
  // times at their top there is no place for it, and no sound to play.
  if (sound.lastId == INT32_MAX && sound.lastTime == INT32_MAX && sound.whole > 0) {
    sound.whole = 0;
    sound.end = tagSoundEnd::kDamaged;
    sound.bytes = 0;
  }
  return true;
}

// What a recording's sound lost, in the program's words; empty when its
// pieces are whole.
AnsiString SoundDamage(const tagRecordingSound& sound, uint64_t maxBytes) {
  const int count = static_cast<int>(sound.pieces.size());
  if (sound.whole == count) return AnsiString();
  const AnsiString read =
      "il suo audio si legge solo per " + AnsiString(sound.whole) + " pezzi su " + AnsiString(count);
  switch (sound.end) {
    case tagSoundEnd::kBadFormat:
      return AnsiString("il formato del suo audio non è uno che Kestro sappia suonare");
    case tagSoundEnd::kTooLong:
      return "il suo audio supera i " +
             AnsiString(static_cast<int>(std::min<uint64_t>(maxBytes >> 20, INT32_MAX))) +
             " MB che Kestro suona (MaxSoundMB): " + read;
    default: return read;
  }
}

}  // namespace

bool IsLessonFile(const clsString& path, int key) {
  // A missing file would load as an empty archive.
  if (!qarnbase::clsFile::Exists(path)) return false;
  orvante::clsArchivio archive;
  return LoadLessonArchive(archive, path, key);
}

tagRecordingState InspectRecording(const clsString& path, int key, uint64_t maxSoundBytes) {
  tagRecordingState state;
  orvante::clsArchivio archive;
  if (!qarnbase::clsFile::Exists(path) || !LoadLessonArchive(archive, path, key, /*recording=*/true)) {
    // Some other file is said in the lesson program's own words.
    const clsString reason = archive.IsCorrupted() ? archive.GetLoadDamage().Reason() : clsString();
    state.damage = reason.IsEmpty() ? AnsiString("non \xE8 una registrazione di Kestro")
                                    : AnsiString(qarntext::Utf8ToCp1252(reason.c_str()));
    return state;
  }
  state.rows = archive.FindRowSet("Frames")->GetRowCount();
  if (archive.IsCorrupted()) {
    const clsString reason = archive.GetLoadDamage().Reason();
    if (reason.Compare(orvante::kChangeBlockCutShort) == 0)
      state.cutShort = true;
    else
      state.damage = AnsiString(qarntext::Utf8ToCp1252(reason.c_str()));
  }
  // Every piece of its sound is checked as the recovery reads it: sound
  // lost past a bad piece is damage too.
  const int q = archive.SqlQuery(kFrameQuery, 0, clsString());
  tagRecordingSound sound;
  if (q >= 0 && ReadRecordingSound(archive, q, maxSoundBytes, sound) && state.damage.IsEmpty())
    state.damage = SoundDamage(sound, maxSoundBytes);
  if (q >= 0) archive.SqlClose(q);
  return state;
}

int LessonRowCount(const clsString& path, int key, bool recording) {
  if (!qarnbase::clsFile::Exists(path)) return -1;
  orvante::clsArchivio archive;
  if (!LoadLessonArchive(archive, path, key, recording)) return -1;
  return archive.FindRowSet("Frames")->GetRowCount();
}

TQarnKestro::TQarnKestro(TComponent* owner)
    : TCustomControl(owner),
      timer_(std::make_unique<TTimer>(nullptr)),
      jpeg_(std::make_unique<TJPEGImage>()),
      bitmap_(std::make_unique<TBitmap>()),
      packer_(std::make_unique<clsPicturePacker>()) {
  timer_->SetEnabled(false);
  timer_->SetTag(reinterpret_cast<intptr_t>(this));
  timer_->OnTimer = [this](TObject* sender) { RecordOnTimerEvent(sender); };
  // The key is a setting so that lessons of another key can be read; its
  // default is the one every published lesson was written with.
  clsString key = ReadRegistryString(kKestroSettingsKey, "LessonKey", "");
  key_ = key.IsEmpty() ? kLessonKey : key.ToInt();
  const int soundMB = ReadRegistryString(kKestroSettingsKey, "MaxSoundMB", "").ToInt();
  max_sound_bytes_ = static_cast<uint64_t>(soundMB > 0 ? soundMB : kDefaultMaxSoundMB) << 20;
  const int pictureMB = ReadRegistryString(kKestroSettingsKey, "MaxPictureMB", "").ToInt();
  max_picture_bytes_ = static_cast<uint64_t>(pictureMB > 0 ? pictureMB : kDefaultMaxPictureMB) << 20;
  const clsString flush = ReadRegistryString(kKestroSettingsKey, "FlushSeconds", "");
  flush_ms_ = (flush.IsEmpty() ? kDefaultFlushSeconds : std::max(0, flush.ToInt())) * 1000;
}

TQarnKestro::~TQarnKestro() {
  // Handlers of the owner may be gone already: nothing is raised from here.
  OnShowFrame = nullptr;
  OnStartPlaying = OnStopPlaying = OnStartRecording = OnStopRecording = nullptr;
  OnNotice = nullptr;
  if (mode_ != kqStop && mode_ != kqWaiting) mode_ = kqStop;
  timer_->SetEnabled(false);
  // A recording still open is finished, so closing the window never loses it.
  if (recording_open_) {
    try {
      FinishRecording();
    } catch (const std::exception& e) {
      Report(e);
    }
  }
  try {
    StopMediaPlayer();
  } catch (const std::exception&) {
  }
  if (!temp_wav_.IsEmpty()) qarnbase::clsFile::Remove(temp_wav_);
  archive_.reset();
  index_.reset();
}

long long TQarnKestro::Clock() const { return qarnbase::clsTimer::GetClock(); }

void TQarnKestro::SetArchive(AnsiString path) {
  std::string text = path.str();
  for (char& c : text)
    if (c == '/') c = '\\';
  archive_path_ = AnsiString(std::move(text));
}

void TQarnKestro::SetStretch(bool stretch) {
  SetProperty(stretch_, stretch, [this] { Invalidate(); });
}

void TQarnKestro::SetPicTop(int top) {
  SetProperty(pic_top_, top, [this] { Invalidate(); });
}

void TQarnKestro::SetPicLeft(int left) {
  SetProperty(pic_left_, left, [this] { Invalidate(); });
}

void TQarnKestro::Report(const std::exception& e) {
  if (!Application) return;
  if (Application->OnException)
    Application->OnException(this, e);
  else
    Application->ShowException(e);
}

void TQarnKestro::Notice(const AnsiString& text) {
  if (OnNotice) OnNotice(this, text);
}

// ---- The mode machine ----

void TQarnKestro::SetMode(kqModes mode) {
  if (mode == mode_) return;
  if (mode_ != kqStop && mode_ != kqWaiting) {
    // Busy: the playback loop or the recording timer acts on the new mode.
    mode_ = mode;
    return;
  }
  // Playing or exporting would replace the lesson being recorded.
  if (recording_open_ && (mode == kqPlaying || mode == kqExporting)) return;
  mode_ = mode;
  try {
    switch (mode) {
      case kqPlaying: Play(0); break;
      case kqRecording: Record(); break;
      case kqExporting: ExportFrames(AnsiToClsString(export_to_)); break;
      default: break;
    }
  } catch (const std::exception& e) {
    mode_ = kqStop;
    Report(e);
  }
}

// ---- The lesson file ----

void TQarnKestro::LoadLesson(const clsString& path, bool locked) {
  index_.reset();
  archive_ = std::make_unique<orvante::clsArchivio>();
  jpeg_holds_ = bitmap_holds_ = -1;
  if (!LoadLessonArchive(*archive_, path, key_, /*recording=*/false, /*owner=*/!locked)) {
    archive_.reset();
    index_.reset();
    throw Exception("Il file " + Quoted(path) + " non \xE8 una lezione di Kestro o \xE8 danneggiato");
  }
}

void TQarnKestro::LoadWholeLesson() {
  archive_.reset();
  index_.reset();
  frame_query_ = -1;
  loaded_path_ = AnsiString();
  const clsString path = AnsiToClsString(archive_path_);
  LoadLesson(path);
  frame_query_ = archive_->SqlQuery(kFrameQuery, 0, clsString());
  if (frame_query_ < 0) {
    archive_.reset();
    index_.reset();
    throw Exception("Non posso leggere la lezione " + Quoted(path));
  }
  loaded_path_ = archive_path_;
}

bool TQarnKestro::LoadLessonAnswering(const clsString& path, bool showOpening) {
  const int generation = open_generation_;
  auto archive = std::make_unique<orvante::clsArchivio>();
  // What the loader and the window share. The archive is the loader's alone
  // until it is done (the engine takes no locks, and nothing here touches
  // it meanwhile); the first picture is the loader's until it is handed
  // over as ready.
  struct tagLoad {
    std::mutex mutex;
    std::condition_variable taken;
    enum { kOpening, kOpeningReady, kOpeningTaken, kDone } stage = kOpening;
    std::unique_ptr<TGraphic> opening;
    int openingId = -1;
    bool giveUp = false, whole = false;
  } load;
  jpeg_holds_ = bitmap_holds_ = -1;
  if (showOpening) {
    // The window paints while the first picture is read: the picture of the
    // lesson before is no picture of this one.
    current_picture_ = nullptr;
    Invalidate();
  } else {
    load.stage = tagLoad::kOpeningTaken;
  }
  const int key = key_;
  // A lesson of any length plays in the same memory: the player keeps a
  // small index of its rows, which pass through the load one at a time.
  auto index = std::make_unique<clsLessonIndex>();
  const uint64_t maxPicture = max_picture_bytes_;
  std::thread loader([&archive, &load, &path, key, maxPicture, &index] {
    {
      std::unique_lock<std::mutex> lock(load.mutex);
      if (load.stage == tagLoad::kOpening) {
        lock.unlock();
        // A long lesson takes a while to read whole: its first picture,
        // read and decoded from the start of the file alone, is on screen
        // meanwhile. The rest is read once it is there.
        int id = -1;
        std::unique_ptr<TGraphic> opening = ReadOpeningPicture(path, key, maxPicture, id);
        lock.lock();
        load.opening = std::move(opening);
        load.openingId = id;
        load.stage = tagLoad::kOpeningReady;
        load.taken.wait(lock, [&load] { return load.stage == tagLoad::kOpeningTaken || load.giveUp; });
      }
      if (load.giveUp) return;
    }
    bool whole = false;
    try {
      // A lesson of any length plays in the same memory: its pictures and
      // sound stay in the file, read as they are shown.
      whole = LoadLessonArchive(*archive, path, key, /*recording=*/false, /*owner=*/true, /*readUpTo=*/0,
                                kTextsHeldBytes, index.get());
    } catch (const std::exception&) {
      // Memory, say: the lesson does not load, and is said so below.
    }
    std::lock_guard<std::mutex> lock(load.mutex);
    load.whole = whole;
    load.stage = tagLoad::kDone;
  });
  struct Joined {
    std::thread& thread;
    tagLoad& load;
    ~Joined() {
      {
        std::lock_guard<std::mutex> lock(load.mutex);
        load.giveUp = true;
      }
      load.taken.notify_one();
      thread.join();
    }
  } joined{loader, load};
  // The window answers while the lesson loads: keys, clicks and repaints
  // (those that came with the play command too, before its first picture)
  // are handled as they come, and each step of the load is seen within
  // kLoadPollMs of its end.
  {
    struct Loading {
      int& depth;
      ~Loading() { --depth; }
    } loading{++loading_};
    for (;;) {
      WaitForMessages(kLoadPollMs);
      std::unique_lock<std::mutex> lock(load.mutex);
      if (load.stage == tagLoad::kOpeningReady) {
        std::unique_ptr<TGraphic> opening = std::move(load.opening);
        // Overtaken by another lesson meanwhile, this one reads no further.
        load.giveUp = generation != open_generation_;
        load.stage = tagLoad::kOpeningTaken;
        lock.unlock();
        load.taken.notify_one();
        if (generation == open_generation_) ShowOpening(std::move(opening), load.openingId);
        continue;
      }
      if (load.stage == tagLoad::kDone || load.giveUp) break;
    }
  }
  if (generation != open_generation_) return false;
  if (!load.whole) {
    archive.reset();
    throw Exception("Il file " + Quoted(path) + " non \xE8 una lezione di Kestro o \xE8 danneggiato");
  }
  archive_ = std::move(archive);
  index_ = std::move(index);
  index_row_ = 0;
  return true;
}

std::unique_ptr<TGraphic> TQarnKestro::ReadOpeningPicture(const clsString& path, int key, uint64_t maxBytes,
                                                          int& id) {
  id = -1;
  try {
    // The pictures stay in the file: only the first one is read from it.
    orvante::clsArchivio look;
    if (!LoadLessonArchive(look, path, key, /*recording=*/false, /*owner=*/false, kOpeningBytes,
                           kTextsHeldBytes))
      return nullptr;
    const int q = look.SqlQuery(kFrameQuery, 0, clsString());
    if (q < 0) return nullptr;
    const int count = look.SqlGetRowCount(q);
    for (int r = 0; r < std::min(count, kPictureLookBack); ++r) {
      const clsString kind = look.SqlGetTextFieldByNameRow(q, r, "Type", -1);
      const bool bmp = kind.Compare("bmp") == 0;
      if (kind.Compare("jpg") != 0 && !bmp) continue;
      // Read as the playback reads a picture (LoadImage); damage shows
      // nothing here, and is counted by the playback of the whole.
      const int link = look.SqlGetIntFieldByNameRow(q, r, "LinkedFrame", -1);
      clsString bytes;
      if (link < 0 || link >= count || !look.SqlReadTextFieldByNameRow(q, link, "Frame", bytes) ||
          bytes.IsEmpty())
        return nullptr;
      TMemoryStream stream;
      if (!UnpackPicture(bytes, bmp, maxBytes, stream)) return nullptr;
      bytes = clsString();
      std::unique_ptr<TGraphic> picture;
      if (bmp)
        picture = std::make_unique<TBitmap>();
      else
        picture = std::make_unique<TJPEGImage>();
      picture->LoadFromStream(stream);
      id = look.SqlGetIntFieldByNameRow(q, link, "idFrame", -1);
      return picture;
    }
  } catch (const std::exception&) {
    // Memory, or a picture that does not decode: nothing shows before the
    // whole is read.
  }
  return nullptr;
}

void TQarnKestro::ShowOpening(std::unique_ptr<TGraphic> picture, int id) {
  // It takes the place of the picture of its kind, as if the playback had
  // read it: a later picture that does not decode leaves it on screen, and
  // the rows that show it do not read it again.
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(picture.get())) {
    picture.release();
    jpeg_.reset(jpeg);
    current_picture_ = jpeg_.get();
    jpeg_holds_ = id;
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(picture.get())) {
    picture.release();
    bitmap_.reset(bitmap);
    current_picture_ = bitmap_.get();
    bitmap_holds_ = id;
  } else {
    return;
  }
  opening_shown_ = true;
  Invalidate();
  Update();
}

namespace {

// Why the archive's last save failed, without the file's name it begins
// with (the message names the file the person knows).
std::string SaveFailureOf(const orvante::clsArchivio& archive, const clsString& path) {
  std::string why = qarntext::Utf8ToCp1252(archive.GetSaveFailure().c_str());
  const std::string prefix = qarntext::Utf8ToCp1252(qarntext::OsPath(path.c_str())) + ": ";
  if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
  return why;
}

}  // namespace

void TQarnKestro::CreateLesson(const clsString& path, const clsString& shown) {
  index_.reset();
  archive_ = std::make_unique<orvante::clsArchivio>();
  jpeg_holds_ = bitmap_holds_ = -1;
  orvante::clsTableInfo frames(/*owner=*/nullptr, "Frames", kFrameFields, kFrameTypes, "idFrame",
                               "Timer,idFrame", clsString(), 0, /*widths=*/nullptr, /*folderId=*/2,
                               /*autoIncIndex=*/0,
                               /*autoIncValue=*/1);
  // New writes the empty archive; the save after the table makes the file a
  // lesson at once, so it loads as one even if nothing else is ever saved.
  if (!archive_->New(path, clsString(), key_, /*backup=*/false) || !archive_->CreateTable(frames) ||
      !archive_->Save(/*backup=*/false, /*changesOnly=*/false)) {
    const std::string why = SaveFailureOf(*archive_, path);
    archive_.reset();
    index_.reset();
    throw Exception("Non posso creare la lezione " + Quoted(shown.IsEmpty() ? path : shown) +
                    (why.empty() ? AnsiString() : AnsiString(": " + why)));
  }
}

bool TQarnKestro::Open(bool forRecording, bool /*loadExisting*/, bool /*unused*/) {
  // The lesson being recorded is not given up for another.
  if (recording_open_) return false;
  ++open_generation_;
  clsString dropped;
  packer_->Take(dropped);
  // The sound a playback kept belongs to the lesson opened before.
  ReleaseSound();
  archive_.reset();
  index_.reset();
  loaded_path_ = AnsiString();
  frame_query_ = -1;
  record_audio_row_ = lesson_audio_row_ = -1;
  opening_shown_ = false;
  const clsString path = AnsiToClsString(archive_path_);
  if (forRecording) {
    // A recording never appends to an existing lesson (its times would
    // start again at 0): it is a new lesson in a working file that takes
    // the old one's place only once saved whole.
    target_path_ = path;
    // The working file is this process's from the moment its name is taken
    // (locked, and never one that exists), made whole under another name and
    // renamed into place locked.
    work_file_ = std::make_unique<clsRecordingFile>();
    if (!work_file_->Reserve(path)) {
      const int error = errno;
      work_file_.reset();
      throw Exception("Non posso creare la lezione " + Quoted(path) + ": " +
                      qarntext::Utf8ToCp1252(std::strerror(error)).c_str());
    }
    work_path_ = work_file_->Path();
    // Offered at the next start should this run end before the lesson is
    // saved, wherever the lesson lies.
    NoteWorkFile(kKestroSettingsKey, work_path_);
    const clsString staged = work_path_ + kRecordingStagedSuffix;
    try {
      // A failure names the lesson asked for, never the working files.
      CreateLesson(staged, path);
      archive_.reset();
      index_.reset();
      if (!work_file_->Install(staged))
        throw Exception("Non posso creare la lezione " + Quoted(path) + ": " +
                        vcl::SystemReason(errno).c_str());
      // Its rows are appended to the file as the recording goes, naming
      // their table by the id a reader of the file gives it: the file as read.
      LoadLesson(work_path_, /*locked=*/true);
    } catch (...) {
      archive_.reset();
      index_.reset();
      qarnbase::clsFile::Remove(staged);
      qarnbase::clsFile::Remove(work_path_);
      work_file_.reset();
      work_path_ = target_path_ = clsString();
      throw;
    }
    flush_failing_ = false;
    sound_full_ = false;
    rows_out_ = 0;
    sound_packer_.reset();
    sound_pieces_out_ = false;
    sound_piece_offset_ = 0;
    recorded_pointer_ = TPoint(-1, -1);
  } else if (qarnbase::clsFile::Exists(path)) {
    try {
      // Another lesson was opened while this one loaded (a lesson chosen
      // meanwhile): this one gives way.
      if (!LoadLessonAnswering(path, show_opening_)) {
        opening_shown_ = false;
        return false;
      }
    } catch (...) {
      // A lesson that does not read whole shows nothing of it.
      if (std::exchange(opening_shown_, false)) {
        current_picture_ = nullptr;
        Invalidate();
      }
      throw;
    }
  } else {
    CreateLesson(path);
  }
  frame_query_ = archive_->SqlQuery(kFrameQuery, 0, clsString());
  if (frame_query_ < 0) {
    archive_.reset();
    index_.reset();
    if (forRecording) {
      qarnbase::clsFile::Remove(work_path_);
      work_file_.reset();
      work_path_ = target_path_ = clsString();
    }
    throw Exception("Non posso leggere la lezione " + Quoted(path));
  }
  if (forRecording) {
    recording_open_ = true;
    try {
      OpenAudio();
      PushFrame(1, /*pointerOnly=*/true, clsString(), 0, 0, 0, 0, 0, 0);
    } catch (...) {
      // Nothing was recorded: the working file goes, the old lesson stays.
      try {
        StopMediaPlayer();
        if (media_player_) media_player_->Close();
      } catch (const std::exception&) {
      }
      recording_open_ = false;
      archive_.reset();
      index_.reset();
      qarnbase::clsFile::Remove(work_path_);
      work_file_.reset();
      if (!temp_wav_.IsEmpty()) qarnbase::clsFile::Remove(temp_wav_);
      temp_wav_ = clsString();
      work_path_ = target_path_ = clsString();
      throw;
    }
  }
  return true;
}

void TQarnKestro::CloseOutput() {
  // The pictures are saved even when the sound cannot be: its error is
  // reported after.
  std::unique_ptr<Exception> soundError;
  try {
    CloseAudio(/*keep=*/true);
  } catch (const std::exception& e) {
    soundError = std::make_unique<Exception>(AnsiString("Audio non salvato: ") + e.what());
  }
  recording_open_ = false;
  if (archive_) {
    StorePackedPicture();
    // The last rows go after those appended as the recording went, and the
    // working file, durable, takes the lesson's place.
    const int fd = work_file_ ? work_file_->Fd() : -1;
    if (!archive_->AppendRowChanges("Frames", fd)) {
      const std::string why = AppendFailure();
      // What memory holds is not lost with the append: it goes to a lesson
      // of its own, and the working file, with every append before, stays to
      // be offered at the next start.
      const clsString kept = SaveLeftInMemory();
      archive_.reset();
      index_.reset();
      sound_packer_.reset();
      work_file_.reset();
      AnsiString message =
          "Non ho potuto salvare la lezione " + Quoted(target_path_) + ": " + why.c_str() + ".";
      if (qarnbase::clsFile::Exists(work_path_))
        message += " Quanto salvato durante la registrazione \xE8 in " + Quoted(work_path_) +
                   ", che ti verr\xE0 offerto al prossimo avvio.";
      if (!kept.IsEmpty()) message += " Le ultime righe sono in " + Quoted(kept) + ".";
      work_path_ = target_path_ = clsString();
      throw Exception(message);
    }
    archive_.reset();
    index_.reset();
    sound_packer_.reset();
    if (fd >= 0) KeepLessonMode(fd, target_path_);
    // A lesson reached through a link stays one: the file it leads to is
    // replaced.
    const bool renamed =
        work_path_.IsEmpty() || qarntext::ReplaceWithFile(qarntext::OsPath(work_path_.c_str()),
                                                          qarntext::OsPath(target_path_.c_str()));
    work_file_.reset();
    if (!renamed) {
      const AnsiString message = "La lezione registrata \xE8 in " + Quoted(work_path_) +
                                 ": non posso sostituire " + Quoted(target_path_);
      work_path_ = target_path_ = clsString();
      throw Exception(message);
    }
  }
  work_path_ = target_path_ = clsString();
  if (soundError) throw *soundError;
}

std::string TQarnKestro::AppendFailure() const { return SaveFailureOf(*archive_, work_path_); }

clsString TQarnKestro::SaveLeftInMemory() {
  // The sound's pieces in memory continue those that went with the file:
  // alone they are no sound, and the rescued rows go without one.
  if (orvante::clsRowSet* frames = archive_->FindRowSet("Frames"); frames && rows_out_ > 0) {
    const int type = frames->GetFieldIndex("Type");
    for (int row = frames->GetRowCount() - 1; row >= 0; --row) {
      if (!frames->GetRow(row)) continue;
      const clsString kind = frames->GetTextField(type, row);
      if (kind.Compare("wav+") == 0) {
        frames->RemoveRow(row);
      } else if (kind.Compare("wav") == 0 || row == InMemory(record_audio_row_)) {
        frames->SetTextField(type, "mou", row);
        frames->SetTextField(frames->GetFieldIndex("Frame"), clsString(), row);
      }
    }
  }
  clsString base = target_path_;
  if (base.Length() > 4) base.CutRight(4);
  for (int n = 1; n < 100; ++n) {
    const clsString name = base + " (ultime righe" + (n > 1 ? clsString(" ") + n : clsString()) + ").dat";
    if (qarnbase::clsFile::Exists(name)) continue;
    clsString built;
    if (archive_->SaveAs(name, archive_->GetUserRelease(built), key_, /*backup=*/false,
                         /*structureMode=*/false,
                         /*changesOnly=*/false, clsString()))
      return name;
    break;
  }
  return clsString();
}

int TQarnKestro::InMemory(int position) const {
  // The sound row stays in memory first; the rows after it that were
  // written out are gone from the query.
  return position < KeptRows() ? position : position - rows_out_;
}

int TQarnKestro::InLesson(int row) const { return row < KeptRows() ? row : row + rows_out_; }

long long TQarnKestro::LessonBytesHeld() const {
  if (!archive_) return 0;
  long long bytes = archive_->TextsInFileBytes() + (index_ ? index_->Bytes() : 0);
  if (const orvante::clsRowSet* frames = archive_->FindRowSet("Frames")) {
    bytes += frames->MemoryBytes();
    // Texts past a row's own small room lie on the heap, where the row set
    // does not count them.
    for (int row = 0; row < frames->GetRowCount(); ++row)
      if (frames->GetRow(row))
        for (const char* field : {"Frame", "Text"}) bytes += frames->GetTextField(field, row).Length();
  }
  if (const orvante::clsRowSet* query = frame_query_ >= 0 ? archive_->GetQuery(frame_query_) : nullptr)
    bytes += query->MemoryBytes();
  return bytes;
}

namespace {
constexpr const char* kFramesTable = "Frames";
}  // namespace

bool TQarnKestro::RowText(int row, const char* field, clsString& text) const {
  if (!archive_) return false;
  if (!index_) return archive_->SqlReadTextFieldByNameRow(frame_query_, row, field, text);
  text.Clear(true);
  if (row < 0 || row >= index_->Count()) return false;
  const int id = index_->Id(row);
  if (archive_->TextLeftInFile(kFramesTable, id, field))
    return archive_->ReadTextLeftInFile(kFramesTable, id, field, text);
  text = index_->HeldText(row, /*frame=*/std::strcmp(field, "Frame") == 0);
  return true;
}

bool TQarnKestro::RowHasText(int row, const char* field) const {
  if (!archive_) return false;
  if (index_)
    return archive_->TextLeftInFile(kFramesTable, index_->Id(row), field) ||
           !index_->HeldText(row, /*frame=*/std::strcmp(field, "Frame") == 0).IsEmpty();
  return archive_->SqlTextLeftInFile(frame_query_, row, field) ||
         !archive_->SqlGetTextFieldByNameRow(frame_query_, row, field, -1).IsEmpty();
}

int TQarnKestro::RowCount() const {
  if (index_) return index_->Count();
  return archive_ ? archive_->SqlGetRowCount(frame_query_) : 0;
}

int TQarnKestro::CurrentRow() const {
  if (index_) return index_row_;
  return archive_ ? archive_->SqlGetCurrentRow(frame_query_) : -1;
}

int TQarnKestro::SetCurrentRow(int row) {
  if (!index_) return archive_ ? archive_->SqlSetCurrentRow(frame_query_, row) : -1;
  if (row < 0 || row >= index_->Count()) return -1;
  return index_row_ = row;
}

bool TQarnKestro::RowsEnd() const {
  if (index_) return index_row_ >= index_->Count();
  return !archive_ || archive_->SqlEof(frame_query_);
}

void TQarnKestro::NextRow() {
  if (index_)
    index_row_ = std::min(index_row_ + 1, index_->Count());
  else if (archive_)
    archive_->SqlNext(frame_query_);
}

void TQarnKestro::FirstRow() {
  if (index_)
    index_row_ = 0;
  else if (archive_)
    archive_->SqlFirst(frame_query_);
}

void TQarnKestro::PastLastRow() {
  if (index_) {
    index_row_ = index_->Count();
  } else if (archive_) {
    archive_->SqlLast(frame_query_);
    archive_->SqlNext(frame_query_);
  }
}

clsString TQarnKestro::KindAt(int row) const {
  if (index_) return index_->Kind(row);
  return archive_ ? archive_->SqlGetTextFieldByNameRow(frame_query_, row, "Type", -1) : clsString();
}

int TQarnKestro::TimeAt(int row) const {
  if (index_) return index_->Time(row);
  return archive_ ? archive_->SqlGetIntFieldByNameRow(frame_query_, row, "Timer", -1) : 0;
}

int TQarnKestro::IdFrameAt(int row) const {
  if (index_) return index_->IdFrame(row);
  return archive_ ? archive_->SqlGetIntFieldByNameRow(frame_query_, row, "idFrame", -1) : -1;
}

int TQarnKestro::IntAt(int row, int field) const {
  const auto f = static_cast<clsLessonIndex::tagField>(field);
  if (index_) return index_->IntAt(row, f);
  return archive_ ? archive_->SqlGetIntFieldByNameRow(frame_query_, row, clsLessonIndex::FieldName(f), -1)
                  : 0;
}

int TQarnKestro::RowsInMemory() const {
  if (index_) return index_->Count();
  const orvante::clsRowSet* frames = archive_ ? archive_->FindRowSet("Frames") : nullptr;
  return frames ? frames->GetRowCount() : 0;
}

void TQarnKestro::ReleaseWrittenRows() {
  orvante::clsRowSet* frames = archive_->FindRowSet("Frames");
  if (!frames) return;
  // The query refers to the rows: it goes first, and comes back over the
  // rows that stay.
  archive_->SqlClose(frame_query_);
  for (int row = frames->GetRowCount() - 1; row >= KeptRows(); --row)
    if (frames->GetRow(row)) {
      frames->RemoveRow(row);
      ++rows_out_;
    }
  frame_query_ = archive_->SqlQuery(kFrameQuery, 0, clsString());
  if (frame_query_ < 0) throw Exception("Non posso leggere la lezione " + Quoted(work_path_));
}

bool RecoverRecording(const clsString& work, const clsString& target, int key, AnsiString& why,
                      uint64_t maxSoundBytes) {
  orvante::clsArchivio archive;
  if (!qarnbase::clsFile::Exists(work) || !LoadLessonArchive(archive, work, key, /*recording=*/true)) {
    why = "non \xE8 una registrazione di Kestro";
    return false;
  }
  const int q = archive.SqlQuery(kFrameQuery, 0, clsString());
  // A recording cut short has its sound row still of kind "mou", holding
  // the WAV header of its format, and the sound's pieces after it: the
  // block gets its head and its tail, from the pieces up to the first bad
  // one. The pieces after it hold no sound the lesson can play: emptied.
  // (The working file keeps them: the offer keeps a damaged one aside.)
  tagRecordingSound sound;
  if (q >= 0 && ReadRecordingSound(archive, q, maxSoundBytes, sound)) {
    const int frame = archive.SqlGetFieldColumn(q, "Frame");
    for (size_t i = static_cast<size_t>(sound.whole); i < sound.pieces.size(); ++i)
      archive.SqlSetTextFieldByColumnRow(q, sound.pieces[i], frame, clsString(), -1);
    // The tail is the sound's last piece: it must sort after every row of
    // the recording (by time, then id), at the last time with the next id,
    // or a millisecond later when the ids have run out at the top.
    const int64_t tailId = int64_t{sound.lastId} + 1;
    const int64_t tailTime = int64_t{sound.lastTime} + (tailId > INT32_MAX ? 1 : 0);
    if (sound.whole > 0) {
      archive.SqlSetTextFieldByColumnRow(q, 0, frame, sound.head, -1);
      archive.SqlSetTextFieldByColumnRow(q, 0, archive.SqlGetFieldColumn(q, "Type"), "wav", -1);
      if (NewSoundPieceRow(archive, q, static_cast<int>(tailTime), vcl::TPoint{-1, -1}) < 0) {
        why = "non posso completarne l'audio";
        return false;
      }
      if (tailId <= INT32_MAX) archive.SqlSetIntFieldByName(q, "idFrame", static_cast<int>(tailId), -1);
      // Where the tail lies among the pieces' bytes, as the recorder writes
      // each piece's place: 32 bits, as the player reads them.
      archive.SqlSetIntFieldByName(q, "TxtStart", static_cast<int>(static_cast<uint32_t>(sound.bytes)), -1);
      archive.SqlSetTextFieldByName(q, "Frame", sound.tail, -1);
    }
  }
  clsString built;
  // A recovered lesson is read as a recorded one is.
  const mode_t mode = LessonMode(target);
  if (!archive.SaveAs(target, archive.GetUserRelease(built), key, /*backup=*/false, /*structureMode=*/false,
                      /*changesOnly=*/false, clsString())) {
    why = AnsiString(qarntext::Utf8ToCp1252(archive.GetSaveFailure().c_str()));
    return false;
  }
  ::chmod(qarntext::OsPath(target.c_str()).c_str(), mode);
  return true;
}

void TQarnKestro::CloseInput() {
  if (recording_open_) {
    // Dropping a recording: its working file goes with it.
    recording_open_ = false;
    timer_->SetEnabled(false);
    try {
      StopMediaPlayer();
    } catch (const std::exception&) {
    }
    if (!work_path_.IsEmpty()) qarnbase::clsFile::Remove(work_path_);
    work_file_.reset();
    work_path_ = target_path_ = clsString();
  }
  clsString dropped;
  packer_->Take(dropped);
  archive_.reset();
  index_.reset();
}

void TQarnKestro::ForgetLesson() {
  if (mode_ != kqWaiting && mode_ != kqStop) return;
  CloseInput();
  current_picture_ = nullptr;
  caption_text_ = clsString();
  archive_path_ = AnsiString();
  Invalidate();
}
