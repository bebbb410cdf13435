// Reading a 5 MB XML document with clsXML beside libxml2 on the same text,
// and writing the tree back.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "QarnBase/xml.h"

namespace {

using qarnbase::clsString;
using qarnbase::clsXML;

// A configuration-like document: records with attributes, text with
// entities, comments and nested elements, about 5 MB in all.
const std::string& Document() {
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<archive name=\"bench\">\r\n";
    for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
      std::string n = std::to_string(i);
      s += "\t<row id=\"" + n + "\" kind='plain' flags=\"" + std::to_string(i % 7) + "\">\r\n";
      s += "\t\t<name>Customer &amp; Partner " + n + "</name>\r\n";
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
    clsXML doc;
    int r = doc.Parse(text, clsString());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_QarnXmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LibXml2Parse(benchmark::State& state) {
  const std::string& text = Document();
  xmlFreeDoc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET));
  for (auto _ : state) {
    xmlDocPtr doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibXml2Parse)->Unit(benchmark::kMillisecond);

void BM_QarnXmlWrite(benchmark::State& state) {
  clsString text;
  text.SetBytes(Document().data(), static_cast<int>(Document().size()));
  clsXML doc;
  doc.Parse(text, clsString());
  for (auto _ : state) {
    clsString out = doc.GetXML(clsString(), false);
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

}  // namespace
