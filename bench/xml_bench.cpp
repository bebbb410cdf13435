// Reading a 5 MB XML document with clsXML beside libxml2 on the same text,
// and writing the tree back.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "QarnBase/xml.h"

namespace {

using qarnbase::clsString;
using qarnbase::clsXML;

// A configuration-like document: records with attributes, text with
// entities, comments and nested elements, about 5 MB in all.
const std::string& Document() {
  // The text is built on the first call and shared by reference afterwards. Each benchmark calls
  // this before its timed loop, so building the text stays out of the measured time.
  static const std::string text = [] {
    // Every character written here is ASCII, so the bytes are the same under windows-1252 and
    // UTF-8, and both readers get identical input.
    std::string s = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<archive name=\"bench\">\r\n";
    // The size is tested before each record, so the text ends past 5 MiB by no more than one
    // record and the closing tag.
    for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
      std::string n = std::to_string(i);
      s += "\t<row id=\"" + n + "\" kind='plain' flags=\"" + std::to_string(i % 7) + "\">\r\n";
      s += "\t\t<name>Customer &amp; Partner " + n + "</name>\r\n";
      // The remainder keeps the amount to five digits at most: record 7693 gives 100009, written
      // as 9.50.
      s += "\t\t<amount currency=\"EUR\">" + std::to_string(i * 13 % 100000) + ".50</amount>\r\n";
      s += "\t\t<note>A line of ordinary text, with  some   spacing &lt;kept&gt;.</note>\r\n";
      if (i % 10 == 0) s += "\t\t<!-- checkpoint " + n + " -->\r\n";
      s += "\t\t<empty/>\r\n\t</row>\r\n";
    }
    s += "</archive>\r\n";
    return s;
  }();
  return text;
}

void BM_QarnXmlParse(benchmark::State& state) {
  clsString text;
  text.SetBytes(Document().data(), static_cast<int>(Document().size()));
  {
    // The first reading pays for growing the heap; both readers warm up.
    clsXML warm;
    warm.Parse(text, clsString());
  }
  for (auto _ : state) {
    // The tree is created and destroyed inside the pass, so the time covers freeing it as well as
    // parsing.
    clsXML doc;
    int r = doc.Parse(text, clsString());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_QarnXmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LibXml2Parse(benchmark::State& state) {
  const std::string& text = Document();
  // One untimed parse warms up libxml2 as well. xmlFreeDoc accepts the null that a failed read
  // returns.
  xmlFreeDoc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET));
  for (auto _ : state) {
    xmlDocPtr doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    // The caller owns the tree. Freeing it within the pass avoids piling up documents and matches
    // the clsXML destructor in BM_QarnXmlParse.
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibXml2Parse)->Unit(benchmark::kMillisecond);

void BM_QarnXmlWrite(benchmark::State& state) {
  clsString text;
  text.SetBytes(Document().data(), static_cast<int>(Document().size()));
  clsXML doc;
  // Parsed once outside the loop, so only the writing is timed.
  doc.Parse(text, clsString());
  for (auto _ : state) {
    clsString out = doc.GetXML(clsString(), /*compact=*/false);
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_QarnXmlWrite)->Unit(benchmark::kMillisecond);

void BM_LibXml2Write(benchmark::State& state) {
  const std::string& text = Document();
  xmlDocPtr doc =
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
  for (auto _ : state) {
    // xmlDocDumpMemory allocates a new buffer on each pass and leaves it to the caller, who must
    // release it with xmlFree.
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &out, &size);
    benchmark::DoNotOptimize(out);
    xmlFree(out);
  }
  xmlFreeDoc(doc);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibXml2Write)->Unit(benchmark::kMillisecond);

// The same document inside a signed envelope, as an OCTET STRING in chunks
// of 1000 bytes: loading it removes about 5,000 chunk headers.
void BM_QarnXmlLoadEnvelope(benchmark::State& state) {
  const std::string& xml = Document();
  std::string envelope("\x30\x80\x06\x09*\x86H\x86\xF7\x0D\x01\x07\x02\xA0\x80\x24\x80", 18);
  for (size_t pos = 0; pos < xml.size(); pos += 1000) {
    // The last chunk holds whatever remains, so it may be shorter than 1000 bytes.
    const size_t n = std::min<size_t>(1000, xml.size() - pos);
    // The length takes two bytes, high byte first: 1000 becomes 3 and 232, since 3 * 256 + 232 =
    // 1000.
    envelope += std::string("\x04\x82", 2) + char(n >> 8) + char(n & 255) + xml.substr(pos, n);
  }
  envelope += std::string("\0\0\0\0", 4);
  char path[] = "/tmp/qarn_xml_bench_XXXXXX";
  // mkstemp replaces the X characters in place, so path must be a writable array; from here on it
  // names the created file.
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, envelope.data(), envelope.size()) != static_cast<ssize_t>(envelope.size())) {
    state.SkipWithError("cannot write the envelope file");
    if (fd >= 0) close(fd);
    return;
  }
  close(fd);
  {
    clsXML check;
    // This untimed load must return -1, so a rejected envelope is reported instead of being timed
    // as a fast load. After the error the loop below makes no passes, but control still reaches
    // the unlink.
    if (check.LoadFromFile(clsString(path), /*signedEnvelope=*/true) != -1)
      state.SkipWithError("the envelope does not load");
  }
  for (auto _ : state) {
    clsXML doc;
    int r = doc.LoadFromFile(clsString(path), /*signedEnvelope=*/true);
    benchmark::DoNotOptimize(r);
  }
  unlink(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(envelope.size()));
}
BENCHMARK(BM_QarnXmlLoadEnvelope)->Unit(benchmark::kMillisecond);

// A "vk:merge" of n keyed children into an element that already holds n
// others, none matching: each child is looked up among all the nodes so far.
void BM_QarnXmlMergeChildren(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The prefixes "o" and "n" keep the two id sets apart: for n = 2 the target holds o0 and o1, the
  // source n0 and n1.
  std::string target = "<r>", source;
  for (int i = 0; i < n; ++i) {
    target += "<old id=\"o" + std::to_string(i) + "\" v=\"1\"/>";
    source += "<new id=\"n" + std::to_string(i) + "\" v=\"2\"/>";
  }
  target += "</r>";
  clsXML from;
  // The source has no enclosing element, so its records are direct children of from, ready to be
  // merged into "r".
  from.Parse(source.c_str());
  for (auto _ : state) {
    // The merge changes doc, so each pass needs a fresh target, parsed with the clock stopped.
    // Destroying doc at the end of the pass is still timed.
    state.PauseTiming();
    clsXML doc;
    doc.Parse(target.c_str());
    state.ResumeTiming();
    doc.GetChild("r")->MergeChildren(from, "id", false);
    benchmark::DoNotOptimize(doc.GetChild("r")->ChildCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
// The sizes differ by a factor of 8: linear work would take about 8 times as long, a full scan for
// each child about 64 times.
BENCHMARK(BM_QarnXmlMergeChildren)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
