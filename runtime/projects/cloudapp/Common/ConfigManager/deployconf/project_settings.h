// The project settings file and the lists of the project record, which the project texts build too.
#pragma once

#include "settings_formats.h"

namespace deployconf {

int LoadProjectFile(ProjectSettings* settings, const WCHAR* path, const WCHAR* section);
int SaveProjectFile(const WCHAR* path, const WCHAR* section, const ProjectSettings* settings);
// Frees every list of the record and its dbconfig text, leaving null pointers.
void FreeProjectLists(ProjectSettings* settings);
void FreePackageList(PackageNode* package);
// One node per element of an array (or member value of an object); non-strings give empty texts.
TextNode* BuildTextList(const JsonValue* value);
// An array of the node texts, and the packages as an object of such arrays.
void AddTextArray(JsonContainer& object, std::u16string_view key, const TextNode* node);
void AddPackages(JsonContainer& object, const PackageNode* package);
ModuleNode* AppendModule(fields::ListBuilder<ModuleNode>& list, std::u16string_view key);

}  // namespace deployconf
