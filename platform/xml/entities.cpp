// Internal entities: the bound on what they may expand a document to, checked while it is parsed,
// and their expansion into the tree afterwards.
//
// The parser keeps entity references as reference nodes (so that it never has to load an external
// entity). While it parses, each reference it meets in the document's content or attribute values
// is charged with the expanded size of its entity. That size comes from the entity's replacement
// text, with each reference in it counted by the size of the entity it names; it is worked out
// once per entity, without expanding anything, so nested entities (a "billion laughs") cost no
// more to measure than their declarations take to read. Once the total passes the bound the parse
// stops. Expansion afterwards then does work in proportion to a size already known to be small
// enough.

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/internal.h"

namespace korvo::xml {

std::size_t ExpansionLimit(std::size_t sourceSize) {
  if (sourceSize > std::numeric_limits<std::size_t>::max() / kExpansionFactor) {
    return std::numeric_limits<std::size_t>::max();
  }
  return std::max(kMinExpansionLimit, sourceSize * kExpansionFactor);
}

namespace detail {
namespace {

// Sizes saturate here: far beyond any limit, and two of them still add up without overflow.
using Size = std::uint64_t;
constexpr Size kUnbounded = Size{1} << 62;

Size Add(Size a, Size b) { return std::min(a + b, kUnbounded); }

// What one reference adds: the entity's size, but never nothing, so that references to empty
// entities are paid for as well.
Size ReferenceCost(Size entitySize) { return std::max<Size>(entitySize, 1); }

std::string_view ContentOf(const xmlEntity* entity) {
  if (entity->content == nullptr) return {};
  return {C(entity->content), static_cast<std::size_t>(std::max(entity->length, 0))};
}

// ---------------------------------------------------------------------------------------------
// Measuring replacement text

bool EndsName(char c) {
  return c == ';' || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == ' ' ||
         c == '\t' || c == '\r' || c == '\n';
}

struct Reference {
  std::size_t start = 0;  // the '&'
  std::size_t end = 0;    // just after the ';'
  std::string name;
};

// The next general entity reference in replacement text at or after `pos`. Character references
// and the insides of comments, CDATA sections and processing instructions are text.
std::optional<Reference> NextReference(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const std::size_t at = text.find_first_of("&<", pos);
    if (at == std::string_view::npos) return std::nullopt;
    if (text[at] == '<') {
      std::string_view open;
      std::string_view close;
      if (text.compare(at, 4, "<!--") == 0) {
        open = "<!--", close = "-->";
      } else if (text.compare(at, 9, "<![CDATA[") == 0) {
        open = "<![CDATA[", close = "]]>";
      } else if (text.compare(at, 2, "<?") == 0) {
        open = "<?", close = "?>";
      } else {
        pos = at + 1;
        continue;
      }
      const std::size_t end = text.find(close, at + open.size());
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + close.size();
      continue;
    }
    std::size_t nameEnd = at + 1;
    while (nameEnd < text.size() && !EndsName(text[nameEnd])) ++nameEnd;
    if (nameEnd == at + 1 || nameEnd == text.size() || text[nameEnd] != ';' ||
        text[at + 1] == '#') {
      pos = at + 1;
      continue;
    }
    return Reference{at, nameEnd + 1, std::string(text.substr(at + 1, nameEnd - at - 1))};
  }
  return std::nullopt;
}

// Expanded sizes of a document's internal entities, each measured once.
class EntitySizes {
 public:
  explicit EntitySizes(xmlDoc* doc) : doc_(doc) {}

  // The size of the text `root` stands for, or nothing when it leads to an entity that refers to
  // itself (directly or through others); LoopName() then names that entity.
  std::optional<Size> Of(xmlEntity* root) {
    if (auto known = memo_.find(root); known != memo_.end() && known->second.done) {
      return known->second.size;
    }
    struct Frame {
      xmlEntity* entity;
      std::size_t pos;
      Size size;
    };
    std::vector<Frame> stack;  // explicit, so a long chain of declarations cannot exhaust the stack
    auto open = [&](xmlEntity* entity) {
      memo_[entity] = Entry{};
      stack.push_back(Frame{entity, 0, 0});
    };
    open(root);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::string_view text = ContentOf(frame.entity);
      std::optional<Reference> ref = NextReference(text, frame.pos);
      if (!ref) {
        const Size size = Add(frame.size, text.size() - frame.pos);
        memo_[frame.entity] = Entry{true, size};
        stack.pop_back();
        if (!stack.empty()) stack.back().size = Add(stack.back().size, ReferenceCost(size));
        continue;
      }
      frame.size = Add(frame.size, ref->start - frame.pos);
      frame.pos = ref->end;
      xmlEntity* named = xmlGetDocEntity(doc_, X(ref->name.c_str()));
      if (named == nullptr || named->etype != XML_INTERNAL_GENERAL_ENTITY) {
        // A predefined entity is one character; an external or undeclared one is refused when
        // the tree is expanded.
        frame.size = Add(frame.size, 1);
        continue;
      }
      auto known = memo_.find(named);
      if (known == memo_.end()) {
        open(named);  // `frame` is not used after this
        continue;
      }
      if (!known->second.done) {
        loopName_ = ref->name;
        for (const Frame& f : stack) memo_[f.entity] = Entry{true, kUnbounded};
        return std::nullopt;
      }
      frame.size = Add(frame.size, ReferenceCost(known->second.size));
    }
    return memo_[root].size;
  }

  const std::string& LoopName() const { return loopName_; }

 private:
  struct Entry {
    bool done = false;
    Size size = 0;
  };
  xmlDoc* doc_;
  std::unordered_map<const xmlEntity*, Entry> memo_;
  std::string loopName_;
};

// ---------------------------------------------------------------------------------------------
// Charging references while the document is parsed

struct Budget {
  Budget(xmlParserCtxtPtr context, std::string_view source)
      : context(context),
        source(source),
        limit(ExpansionLimit(source.size())),
        total(source.size()) {}

  void Charge(xmlEntity* entity) {
    if (context->myDoc == nullptr) return;  // no declarations to measure
    if (!sizes) sizes.emplace(context->myDoc);
    std::optional<Size> size = sizes->Of(entity);
    if (!size) {
      Refuse(XML_ERR_ENTITY_LOOP, "Entity '" + sizes->LoopName() + "' refers to itself");
      return;
    }
    total = Add(total, ReferenceCost(*size));
    if (total > limit) {
      Refuse(XML_ERR_ENTITY_LOOP, "Entity '" + Str(entity->name) +
                                      "' takes the document's expanded text beyond the limit of " +
                                      std::to_string(limit) +
                                      " bytes (10 MB or 100 times the document's size, whichever "
                                      "is larger)");
    }
  }

  void Refuse(int code, std::string reason) {
    ParseError error;
    error.Code = code;
    if (context->input != nullptr) {
      error.Line = context->input->line;
      error.Column = context->input->col;
    }
    error.Reason = std::move(reason);
    error.SrcText = SourceLine(source, error.Line);
    refused = std::move(error);
    xmlStopParser(context);
  }

  xmlParserCtxtPtr context;
  std::string_view source;
  Size limit;
  Size total;
  std::optional<EntitySizes> sizes;  // made once the declarations are read
  std::optional<ParseError> refused;
};

thread_local Budget* activeBudget = nullptr;

// The parser asks for an entity by name at every reference it meets; references in the
// document's own content and attribute values (not those inside declarations, nor those the
// parser meets while it reads an entity's replacement text) are charged.
xmlEntityPtr ChargedGetEntity(void* ctx, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(ctx, name);
  Budget* budget = activeBudget;
  if (budget == nullptr || ctx != budget->context) return entity;
  if (budget->refused) return nullptr;
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY ||
      budget->context->inSubset != 0 || budget->context->depth != 0) {
    return entity;
  }
  budget->Charge(entity);
  return budget->refused ? nullptr : entity;
}

class ActiveBudget {
 public:
  explicit ActiveBudget(Budget* budget) : previous_(activeBudget) { activeBudget = budget; }
  ~ActiveBudget() { activeBudget = previous_; }
  ActiveBudget(const ActiveBudget&) = delete;
  ActiveBudget& operator=(const ActiveBudget&) = delete;

 private:
  Budget* previous_;
};

// ---------------------------------------------------------------------------------------------
// Expansion

// An entity whose content the tree cannot take in: external (never loaded) or undeclared.
struct UnresolvedEntity {
  std::string name;
  int line = 0;
};

class Expander {
 public:
  explicit Expander(xmlDoc* doc) : doc_(doc) {}

  // Replaces every reference under `top` (content and attribute values, including what the
  // copies bring in) in one walk over the result.
  void Run(xmlNode* top) {
    xmlNode* n = top->children;
    while (n != nullptr) {
      if (n->type == XML_ENTITY_REF_NODE) {
        xmlNode* parent = n->parent;
        xmlNode* following = n->next;
        xmlNode* first = Replace(n);
        // The copy may hold references of its own; they are met next.
        n = first != nullptr ? first : following != nullptr ? following : After(parent, top);
        continue;
      }
      if (n->type == XML_ELEMENT_NODE) {
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next) ExpandAttribute(a, n);
        if (n->children != nullptr) {
          n = n->children;
          continue;
        }
      }
      n = After(n, top);
    }
  }

  bool Replaced() const { return replaced_; }

 private:
  // The next node in document order after `n` and its subtree, within `top`.
  static xmlNode* After(xmlNode* n, xmlNode* top) {
    for (; n != nullptr && n != top; n = n->parent) {
      if (n->next != nullptr) return n->next;
    }
    return nullptr;
  }

  xmlEntity* Resolve(const xmlNode* ref, int line) const {
    xmlEntity* entity = xmlGetDocEntity(doc_, ref->name);
    if (entity == nullptr || (entity->etype != XML_INTERNAL_GENERAL_ENTITY &&
                              entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)) {
      throw UnresolvedEntity{Str(ref->name), line};
    }
    return entity;
  }

  // Puts a copy of the entity's content where `ref` was and frees `ref`; returns the first node
  // of the copy (null when the entity is empty).
  xmlNode* Replace(xmlNode* ref) {
    xmlNode* parent = ref->parent;
    xmlEntity* entity = Resolve(ref, static_cast<int>(xmlGetLineNo(parent)));
    xmlNode* copy = entity->children != nullptr ? xmlDocCopyNodeList(doc_, entity->children)
                                                : xmlStringGetNodeList(doc_, entity->content);
    xmlNode* first = copy;
    // Linked by hand so that neighbouring text nodes are not merged (and freed) under us.
    for (xmlNode* c = copy; c != nullptr;) {
      xmlNode* following = c->next;
      c->parent = parent;
      c->prev = ref->prev;
      c->next = ref;
      if (ref->prev != nullptr) {
        ref->prev->next = c;
      } else {
        parent->children = c;
      }
      ref->prev = c;
      c = following;
    }
    xmlNode* next = ref->next;
    xmlUnlinkNode(ref);
    xmlFreeNode(ref);
    for (xmlNode* c = first; c != nullptr && c != next; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) xmlReconciliateNs(doc_, c);
    }
    replaced_ = true;
    return first;
  }

  // An attribute value made of text and references becomes one text node.
  void ExpandAttribute(xmlAttr* attr, const xmlNode* element) {
    bool hasReference = false;
    for (const xmlNode* c = attr->children; c != nullptr; c = c->next) {
      hasReference |= c->type == XML_ENTITY_REF_NODE;
    }
    if (!hasReference) return;
    value_.clear();
    AppendValue(attr->children, static_cast<int>(xmlGetLineNo(element)));
    xmlFreeNodeList(attr->children);
    attr->children = attr->last =
        xmlNewDocTextLen(doc_, X(value_.c_str()), static_cast<int>(value_.size()));
    if (attr->children == nullptr) throw XmlError("out of memory while expanding entities");
    attr->children->parent = reinterpret_cast<xmlNode*>(attr);
    replaced_ = true;
  }

  // The text of a value's nodes, entities replaced by their text, appended to value_.
  void AppendValue(const xmlNode* list, int line) {
    for (const xmlNode* n = list; n != nullptr; n = n->next) {
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        if (n->content != nullptr) value_ += C(n->content);
      } else if (n->type == XML_ENTITY_REF_NODE) {
        xmlEntity* entity = Resolve(n, line);
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
          value_ += Str(entity->content);
        } else if (entity->children != nullptr) {
          AppendValue(entity->children, line);
        } else if (entity->content != nullptr && entity->content[0] != 0) {
          xmlNode* parsed = xmlStringGetNodeList(doc_, entity->content);
          AppendValue(parsed, line);
          xmlFreeNodeList(parsed);
        }
      }
    }
  }

  xmlDoc* doc_;
  std::string value_;
  bool replaced_ = false;
};

// Joins each run of adjacent text nodes under `top` into its first node, as a parser that
// substitutes entities builds them.
void JoinAdjacentText(xmlNode* top) {
  std::string text;
  xmlNode* n = top->children;
  while (n != nullptr) {
    if (n->type == XML_TEXT_NODE && n->next != nullptr && n->next->type == XML_TEXT_NODE &&
        n->next->name == n->name) {
      auto joins = [n](const xmlNode* m) {
        return m != nullptr && m->type == XML_TEXT_NODE && m->name == n->name;
      };
      std::size_t length = 0;
      for (const xmlNode* m = n; joins(m); m = m->next) length += xmlStrlen(m->content);
      text.clear();
      text.reserve(length);
      text += Str(n->content);
      for (xmlNode* m = n->next; joins(m);) {
        if (m->content != nullptr) text += C(m->content);
        xmlNode* following = m->next;
        xmlUnlinkNode(m);
        xmlFreeNode(m);
        m = following;
      }
      xmlNodeSetContentLen(n, X(text.c_str()), static_cast<int>(text.size()));
    }
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    for (; n != nullptr && n != top; n = n->parent) {
      if (n->next != nullptr) break;
    }
    n = n != nullptr && n != top ? n->next : nullptr;
  }
}

}  // namespace

BoundedRead ReadBounded(std::string_view text, const char* url, int options) {
  BoundedRead out;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr || context->sax == nullptr) {
    if (context != nullptr) xmlFreeParserCtxt(context);
    throw XmlError("out of memory while parsing XML");
  }
  context->sax->getEntity = ChargedGetEntity;
  Budget budget(context, text);
  {
    ActiveBudget active(&budget);
    out.doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), url, nullptr,
                                options);
  }
  out.wellFormed = context->wellFormed != 0 && context->nsWellFormed != 0;
  out.errorCode = context->errNo;
  xmlFreeParserCtxt(context);
  if (budget.refused) {
    if (out.doc != nullptr) xmlFreeDoc(out.doc);
    out.doc = nullptr;
    out.wellFormed = false;
    out.refused = std::move(budget.refused);
  }
  return out;
}

std::optional<ParseError> ExpandEntityReferences(xmlDoc* doc, std::string_view source) {
  Expander expander(doc);
  try {
    expander.Run(reinterpret_cast<xmlNode*>(doc));
  } catch (const UnresolvedEntity& entity) {
    ParseError error;
    error.Code = XML_ERR_UNDECLARED_ENTITY;
    error.Line = entity.line;
    error.Reason = "Entity '" + entity.name + "' is external or undeclared and is not loaded";
    error.SrcText = SourceLine(source, error.Line);
    return error;
  } catch (const XmlError& e) {
    ParseError error;
    error.Code = XML_ERR_NO_MEMORY;
    error.Reason = e.what();
    return error;
  }
  if (expander.Replaced()) JoinAdjacentText(reinterpret_cast<xmlNode*>(doc));
  return std::nullopt;
}

}  // namespace detail
}  // namespace korvo::xml
