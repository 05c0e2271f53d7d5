/*
 * Converts run summaries and launcher profiles between records and JSON text in memory. A writer
 * takes an empty root from BeginOutput, fills it and hands a string member to FinishOutput, whose
 * buffer the caller then reads. A reader goes through ParseInput first, which replaces the
 * document in input_. RunSummaryToText and LauncherProfilesToText both store into summaryText_, so
 * a pointer from either one lasts only until the next call of either.
 */
#include "config_helper.h"

#include "guarded.h"

namespace deployconf {

using namespace fields;

// Swapping with a temporary frees each buffer, where clear() could keep its capacity. Texts handed
// out earlier end here. With bit 0 of flags clear the object's own storage stays, and input_ is
// null until ParseInput makes a new document.
void CCloudConfigHelper::Destroy(unsigned flags) {
  input_.reset();
  std::u16string().swap(lastProjectArgument_);
  std::u16string().swap(launcherText_);
  std::u16string().swap(summaryText_);
  if (flags & 1) delete this;
}

JsonContainer CCloudConfigHelper::BeginOutput() {
  // Each conversion starts a fresh pool, so the helper does not grow with every text it makes.
  builder_.root = nullptr;
  builder_.Pool().FreeAll();
  return JsonContainer(builder_, builder_.BeginRoot());
}

const WCHAR* CCloudConfigHelper::FinishOutput(std::u16string& target, const WCHAR** out) {
  const WCHAR* text = builder_.ToText();
  target = text ? text : u"";
  if (out) *out = target.c_str();
  return target.c_str();
}

int CCloudConfigHelper::ParseInput(const WCHAR* text, const void* record) {
  if (!text || !record) return 1;
  size_t length = 0;
  while (text[length]) ++length;
  input_ = std::make_unique<JsonDoc>();
  // ParseText counts bytes, not characters: a text of 3 UTF-16 units is passed with length 6.
  return input_->ParseText(text, 2 * length);
}

const WCHAR* CCloudConfigHelper::RunSummaryToText(const ProjectSettings* s, const WCHAR** text) {
  return Guarded<const WCHAR*>(nullptr, [&]() -> const WCHAR* {
    JsonContainer root = BeginOutput();
    // A null record is not an error: the root stays empty and its text is returned.
    if (s) {
      root.AddString(u"AppName", View(s->AppName));
      root.AddString(u"DbProfile", View(s->RunDbProfile));
      root.AddString(u"ServerProfile", View(s->RunServerProfile));
      root.AddString(u"Host", View(s->RunHost));
      root.AddInt(u"Port", DecimalValue(View(s->RunPort)));
      root.AddBool(u"Https", s->RunWithHttps != 0);
      root.AddString(u"HublaneUrl", View(s->hublane.webapiurl));
      root.AddString(u"DBConfig", CountedText(s->hublane.dbconfig));
    }
    return FinishOutput(summaryText_, text);
  });
}

int CCloudConfigHelper::TextToRunSummary(const WCHAR* text, ProjectSettings* s) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    // The record is passed only for its null check, so a null argument or a failed parse returns
    // before any field of it changes.
    if (const int result = ParseInput(text, s); result != 0) return result;
    JsonDoc& doc = *input_;
    const JsonValue* root = doc.root;
    ReadText(doc, root, u"DbProfile", s->RunDbProfile);
    ReadText(doc, root, u"ServerProfile", s->RunServerProfile);
    ReadText(doc, root, u"Host", s->RunHost, u"localhost");
    ReadPortText(doc, root, u"Port", s->RunPort);
    s->RunWithHttps = ReadFlag(doc, root, u"Https");
    return 0;
  });
}

const WCHAR* CCloudConfigHelper::LauncherProfilesToText(const WCHAR* text, const LauncherProfiles* profiles) {
  return Guarded<const WCHAR*>(nullptr, [&]() -> const WCHAR* {
    // Nothing to parse gives the empty text; a root that takes no list comes back as it was.
    if (!text || ParseInput(text, text) != 0) {
      summaryText_.clear();
      return summaryText_.c_str();
    }
    // This builder works on the parsed document instead of builder_, so the list is added to the
    // caller's own tree and its other keys stay in the output.
    JsonBuilder builder(input_.get());
    builder.root = input_->root;
    if (profiles && profiles->size != 0 && builder.root->IsObject()) {
      JsonContainer root(builder, builder.root);
      JsonContainer array(builder, jsonflags::kArray);
      WriteLauncherProfiles(array, profiles, u"RuntimeVersion");
      root.AddValue(u"LauncherProfiles", array);
    }
    const WCHAR* out = builder.ToText();
    summaryText_ = out ? out : u"";
    return summaryText_.c_str();
  });
}

}  // namespace deployconf
