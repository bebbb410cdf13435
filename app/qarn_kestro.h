// TQarnKestro: the lesson recorder and player. One control that records
// what happens inside a chosen window of the screen (pictures, the pointer
// with its left button, the microphone) into a lesson file, and plays a
// lesson file back into its own client area.
//
// A lesson file is an archive of the archive engine, loaded and saved with
// the control's Key, holding one table "Frames" of time-stamped rows:
//
//   idFrame      L  auto-increment row number
//   Timer        L  ms from the start of the lesson, pauses excluded
//   Type         T  "jpg", "bmp", "mou", "wav" or "txt"
//   Frame        T  an LZ block of a whole JPEG, BMP or WAV file; empty in
//                   pointer rows and in pictures equal to the last stored one
//   Text         T  caption text
//   LinkedFrame  L  picture rows: the position, in "select * from Frames
//                   order by Timer,idFrame", of the row holding the bytes
//   MouseX/Y     L  pointer relative to the recorded picture's top-left
//                   corner; -1, -1 without a window
//   MouseFlags   L  bit 0: left button down
//   X, Y, W, H   L  caption rectangle ("txt" rows)
//   TxtStart,
//   TxtTicks     L  caption time window ("txt" rows); in "wav+" rows
//                   TxtStart is where the piece's bytes begin among the
//                   pieces' (0 in every piece of older recordings)
//
// A recording writes the audio row (time 0; "mou" until the recording ends,
// then "wav" with the WAV file), the opening pointer row (time 1) and one
// picture row per tick of the recording timer. The rows go into the
// recording's working file as it goes, appended (each append made durable)
// every FlushMs and at the end, and leave memory once written; the sound
// goes with them, packed a piece at a time ("wav+" rows after the rows of
// their time), so neither is ever held whole. A working file cut short by a
// crash reads up to its last whole row; RecoverRecording makes it a lesson.
//
// Every start and stop goes through Mode (kqModes). Recording is driven by
// a timer of the event loop; playback is a loop inside Play that pumps the
// event loop while it waits, so the handlers that stop, pause or seek run
// inside it and act on it by changing Mode. GUI thread only; adding a row
// and showing a row hold one re-entrant lock, so a capture and a show
// called from two threads never mix.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QarnBase/compress.h"
#include "QarnBase/mutex.h"
#include "QarnBase/string.h"
#include "app/lesson_index.h"
#include "app/lesson_rows.h"
#include "platform/qarnaudio/sound.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/mplayer.h"

namespace orvante {
class clsArchivio;
}
class clsPicturePacker;
class clsLessonSoundPacker;
class clsRecordingFile;

using qarnbase::clsString;

enum kqModes {
  kqStop = 0,        // stop request, and the idle state after a failure
  kqPlaying = 1,     // a lesson is being played
  kqRecording = 2,   // a lesson is being recorded
  kqWaiting = 3,     // idle, ready
  kqPausing = 4,     // pause request, and the paused state
  kqRestarting = 5,  // request to leave a pause
  kqExporting = 6    // the frames of a lesson are being exported
};

// Stored by forms; pictures and audio are always LZ blocks.
enum enCompressionTypes { COMPRESS_NONE = 0, COMPRESS_LZ_OLD = 1, COMPRESS_LZ = 2 };

// The key lesson files are loaded, created and saved with when the settings
// name none ("LessonKey" under kKestroSettingsKey).
constexpr int kLessonKey = 1739264851;
extern const char* const kKestroSettingsKey;

// True when the file at path is a whole lesson that loads with key: an
// archive holding the table "Frames" with every field of a lesson. False
// for a missing, empty, damaged or foreign file.
bool IsLessonFile(const clsString& path, int key);
// The rows of the lesson at path (pictures and sound), -1 when it is not a
// whole lesson that loads with key; with recording, of a recording's
// working file, whose last append a crash may have cut short.
int LessonRowCount(const clsString& path, int key, bool recording = false);

// What the working file of a recording at path holds: rows, the rows read
// whole (-1 when it does not read as a recording of key at all); cutShort,
// its last append was cut short (a crash); damage, why it is not whole
// otherwise (empty when it is, or only cut short). The rows before any
// damage are whole and can be recovered.
struct tagRecordingState {
  int rows = -1;
  bool cutShort = false;
  vcl::AnsiString damage;
};
// Its sound is checked as the player will check it: maxSoundBytes is the
// player's bound (MaxSoundBytes), and sound past it is damage.
tagRecordingState InspectRecording(const clsString& path, int key,
                                   uint64_t maxSoundBytes = static_cast<uint64_t>(kDefaultMaxSoundMB) << 20);

// Makes the working file a recording cut short left at work into a lesson at
// target, the sound recorded up to its last append included, through the
// safe replacement of whole files; work stays. False, with why set, when
// work is no recording of key or target cannot be written. The sound ends
// where the player's bound maxSoundBytes would end it, so that it plays.
bool RecoverRecording(const clsString& work, const clsString& target, int key, vcl::AnsiString& why,
                      uint64_t maxSoundBytes = static_cast<uint64_t>(kDefaultMaxSoundMB) << 20);

// Adds to the frame query q a row for a piece of the lesson's sound ("wav+"),
// at time with the pointer where it was, and makes it the current row; the
// caller writes its bytes. Its index, or -1.
int NewSoundPieceRow(orvante::clsArchivio& archive, int q, int time, vcl::TPoint pointer);

// row as a percentage of length (0 for a length of 0), computed in 64 bits
// so that lessons of many hours do not overflow.
int LessonPercent(int row, int length);

// Raised before each row is shown: the row's time and the lesson's length,
// both in ms.
using TShowFrameEvent = std::function<void(vcl::TObject* sender, int row, int rowCount)>;
// Raised with what a recording has to tell the person while it goes on.
using TNoticeEvent = std::function<void(vcl::TObject* sender, const vcl::AnsiString& text)>;

class TQarnKestro : public vcl::TCustomControl {
 public:
  explicit TQarnKestro(vcl::TComponent* owner);
  // Stops what runs; a recording still open is finished and saved first.
  ~TQarnKestro() override;

  // ---- Properties ----
  // JPEG quality 1..100 of recorded pictures and exported frames.
  int Quality() const { return quality_; }
  void SetQuality(int quality) { quality_ = quality; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);
  int PicTop() const { return pic_top_; }
  void SetPicTop(int top);
  int PicLeft() const { return pic_left_; }
  void SetPicLeft(int left);
  enCompressionTypes Compression() const { return compression_; }
  void SetCompression(enCompressionTypes c) { compression_ = c; }
  // Pointer and click pictures drawn over played frames; not owned.
  vcl::TImage* MouseImage() const { return mouse_image_; }
  void SetMouseImage(vcl::TImage* image) { mouse_image_ = image; }
  vcl::TImage* MouseClickImage() const { return mouse_click_image_; }
  void SetMouseClickImage(vcl::TImage* image) { mouse_click_image_ = image; }
  // Period of the recording timer in ms; 0 never fires.
  int Interval() const { return interval_; }
  void SetInterval(int ms) { interval_ = ms; }
  int MouseOnlyCount() const { return mouse_only_count_; }
  void SetMouseOnlyCount(int n) { mouse_only_count_ = n; }
  // Path of the lesson file; "/" is stored as "\".
  const vcl::AnsiString& Archive() const { return archive_path_; }
  void SetArchive(vcl::AnsiString path);
  // File-name prefix of the frames written when the mode becomes
  // kqExporting.
  const vcl::AnsiString& ExportTo() const { return export_to_; }
  void SetExportTo(const vcl::AnsiString& prefix) { export_to_ = prefix; }
  kqModes GetMode() const { return mode_; }
  kqModes Mode() const { return mode_; }
  void SetMode(kqModes mode);
  // The window whose screen area is recorded; not owned. Of a form, what its
  // window draws is recorded, never the title bar and border the window
  // manager puts around it; of another control, its own area.
  vcl::TWinControl* Frame() const { return frame_; }
  void SetFrame(vcl::TWinControl* frame) { frame_ = frame; }
  // The pixels along each edge of Frame's area that are not recorded: the
  // frame's own visible edge, which is no part of what it frames.
  int FrameMargin() const { return frame_margin_; }
  void SetFrameMargin(int pixels) { frame_margin_ = std::max(0, pixels); }
  int Key() const { return key_; }
  void SetKey(int key) { key_ = key; }
  // The most bytes a lesson's sound may unpack to; a sound row claiming
  // more is damaged. From the setting "MaxSoundMB" (MiB, default 512).
  uint64_t MaxSoundBytes() const { return max_sound_bytes_; }
  void SetMaxSoundBytes(uint64_t bytes) { max_sound_bytes_ = bytes; }
  // The most bytes one picture row may unpack to, below what its header
  // allows. From the setting "MaxPictureMB" (MiB, default 256).
  uint64_t MaxPictureBytes() const { return max_picture_bytes_; }
  void SetMaxPictureBytes(uint64_t bytes) { max_picture_bytes_ = bytes; }

  // How often, in ms, a recording's rows are saved into its working file
  // while it goes on, so a crash loses no more than that; 0 saves only at
  // the end. From the setting "FlushSeconds" (default 60).
  int FlushMs() const { return flush_ms_; }
  void SetFlushMs(int ms) { flush_ms_ = ms; }

  TShowFrameEvent OnShowFrame;
  vcl::TNotifyEvent OnStartPlaying;
  vcl::TNotifyEvent OnStopPlaying;
  vcl::TNotifyEvent OnStartRecording;
  vcl::TNotifyEvent OnStopRecording;
  // What a recording says while it goes on (its sound reached its bound, an
  // append failed): told, never asked, since a recording step must not wait
  // on a person's answer. The recording has gone on when it is raised.
  TNoticeEvent OnNotice;

  // ---- The lesson file and recording ----
  // Replaces the open lesson by the one named by Archive. For playing it is
  // loaded (a missing file is created as an empty lesson); for recording a
  // new lesson is made in a working file beside Archive, which replaces
  // Archive only when CloseOutput has saved it whole, and the audio
  // recording and the opening rows start. Returns true; throws
  // vcl::Exception, naming the file, when it is damaged, not a lesson, or
  // cannot be created.
  bool Open(bool forRecording, bool loadExisting, bool unused = false);
  // Appends one row (a picture of Frame unless pointerOnly) and returns its
  // position in the frame query; -1 without an open lesson or when the lock
  // cannot be taken. Errors of the capture reach the caller before any row
  // is added.
  int PushFrame(int time, bool pointerOnly, const clsString& text, int x, int y, int w, int h, int txtStart,
                int txtTicks);
  // Opens the lesson for recording and starts the timer. A recording that
  // is still open (the mode was changed away and back) goes on with its
  // rows instead.
  bool Record();
  void RecordOnTimerEvent(vcl::TObject* sender);
  // One recording tick, by mode.
  void RecordOnTimerExecute();
  // Ends a recording: the audio row gets the WAV, the lesson is saved and
  // moved over Archive, the archive is released. Throws vcl::Exception when
  // the lesson cannot be saved (the working file is left beside Archive).
  void CloseOutput();
  // Releases the archive without saving.
  void CloseInput();
  // Forgets the lesson shown while idle (its file was deleted): the archive
  // is released, its picture and caption go, Archive names none.
  void ForgetLesson();
  // Whether a lesson is open (played or recorded since it was chosen): the
  // one whose sound ExportAudio and ReplaceAudio work on.
  bool LessonOpen() const { return archive_ != nullptr; }
  // True while a lesson is open for recording (from Record to CloseOutput).
  bool RecordingOpen() const { return recording_open_; }
  // True while a lesson to play is being read (the window answers meanwhile).
  bool Loading() const { return loading_ > 0; }
  // The rows of the open lesson held in memory: for a recording, those not
  // yet in its working file (and its sound row); for a lesson played, those
  // of its index.
  int RowsInMemory() const;
  // The bytes the open lesson's rows hold in memory: their store, the texts
  // they hold and the places of those left in the file. A lesson played
  // holds its rows' times, kinds and small values; pictures and sound stay
  // in its file.
  long long LessonBytesHeld() const;

  // ---- Playback ----
  // Plays the lesson named by Archive from startMs: each row is shown when
  // its time comes, sleeping at most 1000 ms at a time and processing the
  // application's messages after each sleep. Returns when playback has
  // ended (mode kqWaiting, OnStopPlaying raised); false when the lesson
  // cannot be opened or a recording is open. The archive stays open.
  bool Play(int startMs);
  // Waits out a pause (mode kqPausing), processing messages every 100 ms;
  // kqRestarting then sets resumeMode. Returns the pause's length in ms.
  int CheckPausing(kqModes resumeMode);
  // Shows the current row of the frame query: its picture, pointer, click,
  // caption or sound; with exportPrefix, writes its picture or sound under
  // that name instead. Returns false (nobody reads it).
  bool ShowFrame(int time, const clsString& exportPrefix);
  // Decodes the picture of the current row (from the row LinkedFrame
  // names) into the current picture; false when there was none to decode.
  bool LoadImage(const clsString& type);
  void DrawMouse(vcl::TCanvas* canvas, int x, int y);
  // The time of the last row of the open lesson; 0 without one.
  int GetTickLast();
  int TickLast() { return GetTickLast(); }
  // The time of the current row; writing it plays from there (nothing
  // while a recording is open). A lesson paused stays paused at the place
  // sought: its row there is shown, and its sound waits for the pause to
  // end.
  int GetTickPosition();
  int TickPosition() { return GetTickPosition(); }
  void SetTickPosition(int ms);
  // Writes every row of the lesson under prefix + "_" + six-digit number:
  // pictures as JPEG with the pointer drawn in, the sound as WAV.
  bool ExportFrames(const clsString& prefix);

  // ---- The audio track ----
  void SetMediaPlayer();
  // Starts recording the microphone into a new temporary WAV file and
  // appends the audio row.
  void OpenAudio();
  void PauseAudio();
  // Stops the media player; with keep, the recording is saved into the
  // audio row and OnStopRecording raised. Deletes the temporary WAV file.
  void CloseAudio(bool keep);
  void StopMediaPlayer();
  // Stops the sound of a playback and keeps it loaded: a later seek in the
  // same lesson plays it from memory, without unpacking it again.
  void HoldSound();
  // Gives up the loaded sound (its player and temporary file): the lesson
  // is opened again, or its sound was replaced.
  void ReleaseSound();
  // Unpacks the current row's sound into a new temporary WAV file and opens
  // it, playing it unless play is false; false without media player or
  // when the sound cannot be unpacked or opened.
  bool LoadAudio(bool play = true);
  // Replaces the lesson's sound by the WAV or MP3 at path and saves the
  // lesson; false (the lesson unchanged) when the file is not a sound, the
  // lesson has no sound row or cannot be saved.
  bool ReplaceAudio(const clsString& path);
  // Writes the lesson's sound to path as the type its name asks for (MP3
  // for ".mp3", else WAV); false when there is none or it cannot be written.
  bool ExportAudio(const clsString& path);
  // Why the last ReplaceAudio or ExportAudio failed; empty after one that
  // succeeded.
  const vcl::AnsiString& AudioError() const { return audio_error_; }
  // Why the lesson playing is not heard ("Senza audio: ..."): its sound
  // could not be played, or the sound device failed while it played; empty
  // while it is heard, or has no sound.
  vcl::AnsiString SoundFailure() const;
  vcl::TMediaPlayer* MediaPlayer() const { return media_player_; }

 protected:
  void Paint() override;
  void Click() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;

 private:
  // Play's loop; load false plays the lesson already in memory when it is
  // the one Archive names.
  bool Playback(int startMs, bool load);
  // The position of the first row at or after ms.
  int FirstRowFrom(int ms) const;
  // Moves the playback to ms: the current row becomes the first row from
  // there, the picture in force there shows, and the sound goes there
  // (held until the pause ends when held).
  void PlaceAt(int ms, bool held);
  // Reports an error that ends an operation started through SetMode.
  void Report(const std::exception& e);
  // Loads or creates the lesson at path into a fresh archive; throws.
  // locked: the file's owner lock is held already (the recording's working
  // file), so the archive takes none.
  void LoadLesson(const clsString& path, bool locked = false);
  // Reads the lesson Archive names whole into a fresh archive, with its
  // frame query (one played holds its pictures and sound only as places in
  // its file, and writes no file); throws as LoadLesson.
  void LoadWholeLesson();
  // Loads the lesson at path for playing on a thread of its own while the
  // window goes on answering; false when another Open came meanwhile (this
  // lesson then gives way). Throws as LoadLesson. With showOpening, the
  // thread first reads the lesson's first picture, which is painted
  // (opening_shown_) before the rest is read.
  bool LoadLessonAnswering(const clsString& path, bool showOpening);
  // The lesson's first picture (within kPictureLookBack rows), read from
  // the first kOpeningBytes of its file alone and decoded; null when none
  // is there or it is damaged. Touches nothing of the control: any thread.
  // id is the idFrame of the row the picture was read from.
  static std::unique_ptr<vcl::TGraphic> ReadOpeningPicture(const clsString& path, int key, uint64_t maxBytes,
                                                           int& id);
  // Unpacks a picture row's block into stream, which then holds the picture
  // alone from its start; false when the block is damaged or claims more
  // than maxBytes or than its picture's header can need, or memory is short.
  static bool UnpackPicture(const clsString& block, bool bmp, uint64_t maxBytes, vcl::TMemoryStream& stream);
  // Makes picture (read by ReadOpeningPicture from the row of idFrame id)
  // the one shown, and paints it.
  void ShowOpening(std::unique_ptr<vcl::TGraphic> picture, int id);
  // Makes the lesson file path; a failure names shown (path when empty).
  void CreateLesson(const clsString& path, const clsString& shown = clsString());
  // The screen area recorded: inside Frame, FrameMargin in from its edges.
  vcl::TRect CaptureRect() const;
  // The capture of CaptureRect as JPEG bytes.
  clsString CapturePicture(const vcl::TRect& area);
  // Writes the block the packer made into its row.
  void StorePackedPicture();
  // Appends the rows recorded so far, and the sound recorded so far, to the
  // working file; they then leave memory. When the file cannot take them
  // they stay in memory for the next try, and OnNotice says so once.
  void FlushRecording();
  // Packs the sound the media player recorded since the last call into
  // "wav+" rows; with last, the sound row becomes "wav" with the block's
  // head (and the whole block, when it is short and nothing went before).
  void PackRecordedSound(bool last);
  // Adds "wav+" rows holding piece, none longer than one text of the file.
  void AddSoundPieces(const clsString& piece);
  // Lets the rows written to the working file go from memory, the sound
  // row apart.
  void ReleaseWrittenRows();
  // A recording's row position (in the whole lesson) in the frame query in
  // memory, and back.
  int InMemory(int position) const;
  int InLesson(int row) const;
  // The rows of a recording that stay in memory when the others are written
  // out: those up to its sound row.
  int KeptRows() const { return record_audio_row_ >= 0 ? record_audio_row_ + 1 : 0; }
  // Ends a recording that is open at once: the timer, the audio, the file.
  void FinishRecording();
  // The microphone stops during a pause of the recording and goes on
  // after it, so sound and pictures keep the same time.
  void PauseRecordingSound();
  void ResumeRecordingSound();
  // Leaves a recording pause: its length no longer counts.
  void EndPause();
  long long Clock() const;
  // The position of the lesson's sound row (the first of kind "wav"), -1
  // when it has none.
  int FindAudioRow() const;
  // A sound's LZ block goes into the sound row at row and, past what one
  // text of the lesson file may hold, on into rows of kind "wav+" at the
  // lesson's end; rows of that kind left from an earlier sound are reused or
  // emptied. GatherSound puts the block together again; UnpackSound
  // unpacks it into sink a piece at a time, holding one row's piece and
  // never the block joined (false when it is damaged, longer than a
  // lesson's sound may be, or the sink stops).
  void StoreSound(int row, const clsString& packed);
  clsString GatherSound(int row) const;
  bool UnpackSound(int row, const std::function<bool(const char*, int)>& sink) const;
  // Unpacks the sound of row into the file at path; its length in bytes, or
  // -1 (the file removed) when the sound is damaged (damaged set) or the
  // file cannot be written.
  // goOn, when set, is asked between the pieces unpacked: false gives the
  // sound up (-1, damaged not set).
  long long UnpackSoundToFile(int row, const clsString& path, bool& damaged,
                              const std::function<bool()>& goOn = {}) const;
  // The canvas point of a picture point: scaled when stretched, shifted by
  // the picture offset otherwise.
  vcl::TPoint ToCanvas(vcl::TPoint p) const;
  void ReportDamage();
  // Raises OnNotice, when set.
  void Notice(const vcl::AnsiString& text);
  // Makes the packer of the recording's sound, of format, when there is none
  // yet; the sound row keeps the format until the sound is whole.
  void StartSoundPacker(const qarnaudio::clsSoundFormat& format);

  // Properties.
  int quality_ = 75;
  bool stretch_ = false;
  int pic_top_ = 0;
  int pic_left_ = 0;
  enCompressionTypes compression_ = COMPRESS_NONE;
  vcl::TImage* mouse_image_ = nullptr;
  vcl::TImage* mouse_click_image_ = nullptr;
  int interval_ = 0;
  int mouse_only_count_ = 5;
  vcl::AnsiString archive_path_;
  vcl::AnsiString export_to_;
  kqModes mode_ = kqWaiting;
  vcl::TWinControl* frame_ = nullptr;
  int frame_margin_ = 0;
  int key_ = kLessonKey;
  uint64_t max_sound_bytes_ = 0;
  uint64_t max_picture_bytes_ = 0;
  int flush_ms_ = 0;
  long long last_flush_ = 0;

  // The open lesson and its frame query.
  std::unique_ptr<orvante::clsArchivio> archive_;
  int frame_query_ = 0;
  std::unique_ptr<vcl::TTimer> timer_;
  std::unique_ptr<vcl::TJPEGImage> jpeg_;
  std::unique_ptr<vcl::TBitmap> bitmap_;
  vcl::TGraphic* current_picture_ = nullptr;
  // The idFrame of the row whose picture jpeg_ and bitmap_ hold, -1 when
  // none of the archive open: each new archive forgets them.
  int jpeg_holds_ = -1, bitmap_holds_ = -1;
  qarnbase::clsCompressLZ lz_{9};
  qarnbase::clsMutex mutex_;
  std::unique_ptr<clsPicturePacker> packer_;
  // The capture's pictures, kept between ticks.
  std::unique_ptr<vcl::TBitmap> capture_;
  std::unique_ptr<vcl::TJPEGImage> capture_jpeg_;
  std::unique_ptr<vcl::TMemoryStream> capture_stream_;
  // Owned by this control (not its owner), so it outlives every use here.
  vcl::TMediaPlayer* media_player_ = nullptr;

  // Recording.
  clsString last_picture_;  // JPEG bytes of the last picture stored with its bytes
  int last_picture_row_ = -1;
  long long record_start_ = 0;
  long long pause_start_ = 0;
  bool pause_under_way_ = false;
  long long paused_time_ = 0;
  int last_time_ = 0;
  bool click_ = false;
  int record_audio_row_ = -1;
  // Rows of the recording written out and gone from memory.
  int rows_out_ = 0;
  // The recording's sound as it is packed, and whether pieces of it went out.
  std::unique_ptr<clsLessonSoundPacker> sound_packer_;
  bool sound_pieces_out_ = false;
  // Where the next piece's bytes begin among the pieces' (its row's
  // TxtStart): a recovery tells a piece repeated or missing by it.
  int64_t sound_piece_offset_ = 0;
  // The sound reached MaxSoundBytes: the microphone is off for the rest of
  // the recording, the pictures go on.
  bool sound_full_ = false;
  // True when the sound recorded so far has reached MaxSoundBytes: it is
  // packed at once, to end there.
  bool SoundAtItsBound() const;
  // The pointer of the last row recorded: the sound's rows carry it, so a
  // playback never loses the pointer on them.
  vcl::TPoint recorded_pointer_{-1, -1};
  int lesson_audio_row_ = -1;
  clsString temp_wav_;
  bool recording_open_ = false;
  // Playback.
  vcl::TPoint pointer_{0, 0};
  vcl::TPoint previous_pointer_{0, 0};
  int pointer_countdown_ = 0;
  vcl::TPoint down_{0, 0};
  vcl::TRect caption_rect_;
  int caption_from_ = 0, caption_to_ = 0;
  clsString caption_text_;
  int shown_time_ = 0;
  // Rows whose picture or sound could not be read in this playback.
  int damaged_rows_ = 0;
  // The sound is loaded and placed but not started: it starts when the
  // pause ends.
  bool sound_waits_ = false;
  // The sound row whose sound a seek left packed, -1 for none: the playback
  // unpacks it after the row at the place has shown.
  int sound_due_ = -1;
  // Unpacks the sound of sound_due_ and plays it (holds it, when pausing)
  // from at, the rows' clock (base) starting again there.
  void LoadDueSound(int at, long long& base);
  // After the last row (at last ms): waits, answering the window, until the
  // sound has played to its end (at most a second past last), the playback
  // is stopped or a seek is asked for; true for a seek (seek_to_), which the
  // playback then takes.
  bool PlaySoundToItsEnd(int last);
  // The current row of the frame query is a sound row whose sound is not
  // loaded for playing.
  bool SoundToUnpack() const;
  // Paints the first picture after the current row (within
  // kPictureLookBack rows), the current row staying where it is.
  void ShowFirstPicture();
  // Waits up to ms for the window's next message and handles it (sleeps
  // without an application).
  void WaitForMessages(int ms);
  vcl::AnsiString audio_error_;
  // Why the sound loaded last could not be played; empty when it could.
  vcl::AnsiString sound_failure_;
  // A playback loop is running; a seek asked for meanwhile waits in
  // seek_to_ (-1: none) for that loop to take it.
  bool playing_ = false;
  int seek_to_ = -1;
  // The lesson in memory was loaded from this Archive.
  vcl::AnsiString loaded_path_;
  // Texts of a lesson played longer than this stay in its file, read when
  // they are shown: every picture and piece of sound.
  static constexpr int kTextsHeldBytes = 64;
  // The text of field of row of the frame query, wherever it lies; false
  // (text empty) when the file no longer holds it as it was loaded.
  bool RowText(int row, const char* field, clsString& text) const;
  // Whether that text is not empty.
  bool RowHasText(int row, const char* field) const;
  // The rows as the player reads them, in the frame query's order: from
  // the index of a lesson played, else from the frame query (a lesson being
  // recorded, or read whole to be changed). The current row is the
  // playback's place; SetCurrentRow gives row, or -1 (nothing changed) for
  // one out of range; RowsEnd is true past the last.
  int RowCount() const;
  int CurrentRow() const;
  int SetCurrentRow(int row);
  bool RowsEnd() const;
  void NextRow();
  void FirstRow();
  void PastLastRow();
  clsString KindAt(int row) const;
  int TimeAt(int row) const;
  // Its idFrame; -1 out of range.
  int IdFrameAt(int row) const;
  // A field of clsLessonIndex::tagField.
  int IntAt(int row, int field) const;
  // The index of the lesson played (null for one recorded or read whole)
  // and its current row.
  std::unique_ptr<clsLessonIndex> index_;
  int index_row_ = 0;
  // How far back from a place sought the picture in force there is looked for.
  static constexpr int kPictureLookBack = 1000;
  // How much of a lesson file is read for its first picture before the
  // whole (a recording's first block is read whole, whatever its size).
  static constexpr long long kOpeningBytes = 1 << 20;
  // Open shows the lesson's first picture before reading it whole
  // (show_opening_), and did (opening_shown_).
  bool show_opening_ = false;
  bool opening_shown_ = false;
  // Every Open of a lesson to play counts; a load that finds the count
  // moved on was overtaken by another. loading_: loads under way.
  int open_generation_ = 0;
  int loading_ = 0;
  // How often a load under way is looked at between the window's messages.
  static constexpr int kLoadPollMs = 5;
  // How long a long step of a playback (a sound unpacked) goes at most
  // without answering the window.
  static constexpr int kAnswerMs = 20;
  // Sets AudioError and returns false.
  bool AudioFailed(const vcl::AnsiString& why);

  // The working file a recording is written to (held locked while the
  // recording is open), and the lesson it replaces.
  std::unique_ptr<clsRecordingFile> work_file_;
  clsString work_path_;
  clsString target_path_;
  // An append failed and was said: later ones retry without a word until
  // one succeeds or the recording stops.
  bool flush_failing_ = false;
  // Puts what a failed last append left in memory into a lesson of its own
  // beside the target; its path, or empty when it could not be written.
  clsString SaveLeftInMemory();
  // Why the last append failed, without the working file's path (the
  // message names it once).
  std::string AppendFailure() const;
};
