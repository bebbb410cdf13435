// Web requests of the command library over libcurl: the address with its
// query, the form body or multipart upload, the bounded reply in pieces.
#include "platform/qarncall/web.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/qarncall/qarncall_dll.h"
#include "platform/text/text.h"

namespace qarncall {

// ---- Reply ----

Reply::Reply(long long limit, int pieceBytes)
    : limit_(limit), pieceBytes_(static_cast<size_t>(pieceBytes > 0 ? pieceBytes : 1)) {}

bool Reply::Append(const char* bytes, size_t n) {
  if (static_cast<long long>(n) > limit_ - bytes_) {
    overflowed_ = true;
    return false;
  }
  bytes_ += static_cast<long long>(n);
  while (n > 0) {
    if (pieces_.empty() || pieces_.back().size() >= pieceBytes_) {
      pieces_.emplace_back();
      pieces_.back().reserve(pieceBytes_);
    }
    std::string& last = pieces_.back();
    size_t take = std::min(n, pieceBytes_ - last.size());
    last.append(bytes, take);
    bytes += take;
    n -= take;
  }
  return true;
}

void Reply::Clear() {
  pieces_.clear();
  bytes_ = 0;
  overflowed_ = false;
}

void Reply::PopFront() {
  bytes_ -= static_cast<long long>(pieces_.front().size());
  pieces_.pop_front();
}

namespace {

// The positive whole number in the environment variable name, else fallback.
long long PositiveFromEnvironment(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text && *text) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end && *end == 0 && v > 0) return v;
  }
  return fallback;
}

}  // namespace

long long ReplyLimit() { return PositiveFromEnvironment("QARN_CALL_MAX_REPLY", kMaxReplyBytes); }

long long DeadlineSeconds() { return PositiveFromEnvironment("QARN_CALL_DEADLINE", kDeadlineSeconds); }

long long MaxTransferSeconds() {
  return PositiveFromEnvironment("QARN_CALL_MAX_SECONDS", kMaxTransferSeconds);
}

long long TransferDeadline(long long baseSeconds, long long moved, long long capSeconds) {
  const long long allowed = baseSeconds + (moved > 0 ? moved / kSlowestRate : 0);
  return std::min(allowed, capSeconds);
}

// ---- Addresses ----

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void PutEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool Unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Bytes that may not stand in an address as they are; the reserved
// characters that give an address its shape ("/?#&=:@" ...) stay.
bool MustEscapeInAddress(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
         c == '{' || c == '|' || c == '}';
}

bool IsWebAddress(std::string_view url) {
  auto startsNoCase = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return startsNoCase("http://") || startsNoCase("https://");
}

bool IsQueryField(const std::string& name) { return !name.empty() && name[0] == '&'; }
bool IsFileField(const std::string& name) { return !name.empty() && name[0] == '?'; }

}  // namespace

std::string UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c))
      out += ch;
    else
      PutEscaped(out, c);
  }
  return out;
}

std::string CommandAddress(const WebCommand& command) {
  if (!IsWebAddress(command.url)) return "";
  std::string out;
  for (char ch : command.url) {
    auto c = static_cast<unsigned char>(ch);
    if (MustEscapeInAddress(c))
      PutEscaped(out, c);
    else
      out += ch;
  }
  // Parameters go before a fragment, which the server never sees.
  std::string fragment;
  if (size_t hash = out.find('#'); hash != std::string::npos) {
    fragment = out.substr(hash);
    out.resize(hash);
  }
  bool hasQuery = out.find('?') != std::string::npos;
  for (const auto& [name, value] : command.fields) {
    std::string_view key;
    if (IsQueryField(name))
      key = std::string_view(name).substr(1);
    else if (command.method == WebMethod::Get && !IsFileField(name))
      key = name;
    else
      continue;
    out += hasQuery ? '&' : '?';
    hasQuery = true;
    out += UrlEncode(key);
    out += '=';
    out += UrlEncode(value);
  }
  return out + fragment;
}

// ---- The transfer ----

namespace {

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

size_t WriteReply(char* bytes, size_t size, size_t count, void* data) {
  auto* reply = static_cast<Reply*>(data);
  size_t n = size * count;
  // A short count makes libcurl stop the transfer with a write error.
  return reply->Append(bytes, n) ? n : 0;
}

// What the progress callback watches: the shared progress, the clock, and
// why it stopped the transfer.
struct Watch {
  Watch(Progress& p, const TransferClock& c) : progress(&p), clock(c), start(Now()) {}
  // Milliseconds on the transfer's clock.
  long long Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  Progress* progress;
  const TransferClock& clock;
  long long start;
  long long baseSeconds = DeadlineSeconds();
  long long capSeconds = MaxTransferSeconds();
  long long deadline = 0;  // the seconds of the deadline that ended it
  bool cancelled = false;
};

// Called by libcurl at least once a second, data or not: a non-zero answer
// ends the transfer (CURLE_ABORTED_BY_CALLBACK).
int TrackProgress(void* data, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                  curl_off_t upNow) {
  auto* watch = static_cast<Watch*>(data);
  Progress* progress = watch->progress;
  progress->done = static_cast<long long>(downNow + upNow);
  progress->total = static_cast<long long>(downTotal + upTotal);
  if (progress->cancel) {
    watch->cancelled = true;
    return 1;
  }
  // The low-speed limit ends a transfer that stands still; this one ends
  // one that moves too slowly ever to end. The allowance grows with the
  // bytes that really moved, never with what the server announces (a
  // length of 512 MiB dripped a byte a second would hold it for hours),
  // and stops at the cap.
  const long long allowed = TransferDeadline(
      watch->baseSeconds, static_cast<long long>(downNow) + static_cast<long long>(upNow), watch->capSeconds);
  if (watch->Now() - watch->start >= allowed * 1000) {
    watch->deadline = allowed;
    return 1;
  }
  return 0;
}

bool ReadableFile(const std::string& osPath) {
  struct stat st {};
  return stat(osPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ResultOf(CURLcode code, const Reply& reply, const Watch& watch, const char* curlError,
             std::string& error) {
  if (code == CURLE_OK) return kCallOk;
  if (code == CURLE_FILESIZE_EXCEEDED || reply.Overflowed()) {
    error = "the reply is larger than " + std::to_string(ReplyLimit()) + " bytes";
    return kCallTooLarge;
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && watch.cancelled) {
    error = "cancelled";
    return kCallCancelled;
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && watch.deadline > 0) {
    error = "no complete answer within " + std::to_string(watch.deadline) + " s";
    return kCallNetwork;
  }
  // libcurl's own words are the more precise ("Failed to connect to ...
  // Connection refused"); its code's text when it gave none. The code goes
  // first: a program that speaks another language translates by it.
  error = "libcurl " + std::to_string(static_cast<int>(code)) + ": " +
          (curlError && *curlError ? curlError : curl_easy_strerror(code));
  if (code == CURLE_READ_ERROR) return kCallNoFile;
  return kCallNetwork;
}

}  // namespace

int RunWebCommand(const WebCommand& command, Reply& reply, Progress& progress, std::string& error,
                  const TransferClock& clock) {
  error.clear();
  std::string address = CommandAddress(command);
  if (address.empty()) {
    error = "not an http or https address";
    return kCallBadRequest;
  }
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    error = "the web library cannot start";
    return kCallNetwork;
  }
  char curlError[CURL_ERROR_SIZE] = {0};
  Watch watch(progress, clock);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // A transfer may take long, but it may not stand still: less than one byte
  // a second for a minute ends it.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Qarn");
  long long room = ReplyLimit() - reply.Bytes();
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(room > 0 ? room : 0));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TrackProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);

  std::unique_ptr<curl_mime, MimeFree> mime;
  std::string form;
  if (command.method != WebMethod::Get) {
    bool withFiles = false;
    for (const auto& field : command.fields) withFiles |= IsFileField(field.first);
    if (withFiles) {
      mime.reset(curl_mime_init(c));
      for (const auto& [name, value] : command.fields) {
        if (IsQueryField(name)) continue;
        curl_mimepart* part = curl_mime_addpart(mime.get());
        if (IsFileField(name)) {
          std::string path = qarntext::OsPath(value);
          if (!ReadableFile(path)) {
            error = "cannot read the file " + path;
            return kCallNoFile;
          }
          curl_mime_name(part, name.c_str() + 1);
          curl_mime_filedata(part, path.c_str());
        } else {
          curl_mime_name(part, name.c_str());
          curl_mime_data(part, value.data(), value.size());
        }
      }
      curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else {
      for (const auto& [name, value] : command.fields) {
        if (IsQueryField(name)) continue;
        if (!form.empty()) form += '&';
        form += UrlEncode(name) + '=' + UrlEncode(value);
      }
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
    }
    if (command.method == WebMethod::Patch) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PATCH");
  }

  int result = ResultOf(curl_easy_perform(c), reply, watch, curlError, error);
  if (result != kCallOk) return result;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) return kCallOk;
  error = "HTTP " + std::to_string(status);
  return kCallStatus;
}

}  // namespace qarncall
