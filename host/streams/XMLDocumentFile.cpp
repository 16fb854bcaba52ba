// libxml2 documents as files.
#include "XMLDocumentFile.h"

#include <libxml/dict.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <string.h>

#include <mutex>
#include <new>

#include "AtomicFile.h"

const char kXMLRootElement[] = "MotionSteps";

namespace {

// Files of more than this are refused rather than read into memory.
const size_t kMaxXMLFileBytes = 256u * 1024u * 1024u;

std::once_flag gParserReady;

void PrepareParser() {
  std::call_once(gParserReady, [] { xmlInitParser(); });
}

std::string ParserMessage(xmlParserCtxtPtr context) {
  xmlErrorPtr problem = context ? xmlCtxtGetLastError(context) : nullptr;
  if (!problem || !problem->message) return "not well-formed XML";
  std::string message = problem->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return "line " + std::to_string(problem->line) + ": " + message;
}

bool HasChildElement(xmlNodePtr element) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return true;
  }
  return false;
}

// The parser hands whitespace followed by markup here when it may be only
// layout (the line ends and indentation between child elements). Of a
// document that is only read, the stream never looks at a run of
// whitespace with a line end that stands alone between an element's child
// elements: it is not part of the element's text, and it is neither saved
// nor changed. Such a run is left out of the tree when that is certain
// from where it stands: it is followed by the start tag of a child element,
// or by the end tag of an element that already has a child element, so
// that no later text can join it. Everything else goes into the tree as the
// parser's own handler puts it (a text node, or text added to the text node
// before it).
void SkipLayoutWhitespace(void* parser, const xmlChar* characters, int length) {
  xmlParserCtxtPtr context = static_cast<xmlParserCtxtPtr>(parser);
  xmlNodePtr element = context->node;
  const xmlChar* next = context->input ? context->input->cur : nullptr;
  if (element && element->type == XML_ELEMENT_NODE && next && next[0] == '<' &&
      !(element->last && (element->last->type == XML_TEXT_NODE || element->last->type == XML_CDATA_SECTION_NODE))) {
    const xmlChar after = next[1];
    bool childStarts = after != '/' && after != '!' && after != '?' && after != '\0';
    if (childStarts || (after == '/' && HasChildElement(element))) {
      bool lineEnd = false;
      int i = 0;
      for (; i < length; ++i) {
        const xmlChar c = characters[i];
        if (c == '\n') {
          lineEnd = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
          break;
        }
      }
      if (lineEnd && i == length) return;
    }
  }
  xmlSAX2Characters(parser, characters, length);
}

}  // namespace

XMLDocument::XMLDocument() {
  PrepareParser();
  document = xmlNewDoc(BAD_CAST "1.0");
  if (!document) throw std::bad_alloc();
  // Element and attribute names kept once each, as a parsed document keeps
  // them: the few names of many elements cost one allocation each.
  document->dict = xmlDictCreate();
  if (!document->dict) {
    xmlFreeDoc(document);
    throw std::bad_alloc();
  }
  xmlNodePtr root = xmlNewDocNode(document, nullptr, BAD_CAST kXMLRootElement, nullptr);
  if (!root) {
    xmlFreeDoc(document);
    throw std::bad_alloc();
  }
  xmlDocSetRootElement(document, root);
}

XMLDocument::XMLDocument(ToBeLoaded) { PrepareParser(); }

XMLDocument::~XMLDocument() {
  if (document) xmlFreeDoc(document);
}

bool LoadXMLFile(const std::string& path, XMLDocument* target, std::string* error) {
  PrepareParser();
  std::string bytes;
  if (!ReadWholeFile(path, kMaxXMLFileBytes, &bytes, error)) return false;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    *error = "'" + path + "' is too large";
    return false;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    *error = "no XML parser available";
    return false;
  }
  // No network, no external entities or DTDs, no entity substitution, no
  // messages on standard error: problems come back as the message.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  // A document opened for reading is never changed: short texts may then be
  // kept inside their nodes (one allocation fewer each), and the layout
  // between its elements need not be kept (SkipLayoutWhitespace).
  if (target->mode == STREAMFILE_READ) {
    options |= XML_PARSE_COMPACT;
    if (context->sax) context->sax->ignorableWhitespace = SkipLayoutWhitespace;
  }
  xmlDocPtr parsed = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                       options);
  std::string problem;
  if (!parsed || !context->wellFormed) {
    problem = ParserMessage(context);
  } else if (parsed->intSubset || parsed->extSubset) {
    problem = "document type declarations are not accepted";
  } else {
    xmlNodePtr root = xmlDocGetRootElement(parsed);
    if (!root || !root->name) {
      problem = "no root element";
    } else if (strcmp(reinterpret_cast<const char*>(root->name), kXMLRootElement) != 0 || root->ns) {
      std::string name = reinterpret_cast<const char*>(root->name);
      if (root->ns && root->ns->prefix) name = reinterpret_cast<const char*>(root->ns->prefix) + (":" + name);
      if (root->ns && !root->ns->prefix) name += " in a namespace";
      problem = "its root element is <" + name + ">, not <" + kXMLRootElement + ">";
    }
  }
  xmlFreeParserCtxt(context);
  if (!problem.empty()) {
    if (parsed) xmlFreeDoc(parsed);
    *error = "cannot read XML stream file '" + path + "': " + problem;
    return false;
  }
  if (target->document) xmlFreeDoc(target->document);
  target->document = parsed;
  return true;
}

bool SaveXMLFile(const XMLDocument& source, std::string* error) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(source.document, &text, &size, "UTF-8", 1);
  if (!text || size < 0) {
    if (text) xmlFree(text);
    *error = "cannot write XML stream file '" + source.path + "': the document cannot be serialised";
    return false;
  }
  std::string problem;
  AtomicFileReplacement replacement;
  bool written = replacement.Begin(source.path, &problem) &&
                 replacement.Write(text, static_cast<size_t>(size), &problem) && replacement.Finish(&problem);
  xmlFree(text);
  if (!written) {
    *error = "cannot write XML stream file '" + source.path + "': " + problem;
    return false;
  }
  return true;
}
