// The HTML title rewriter: gives a start page the application's title.
#pragma once

class IHtmlFile {
 public:
  virtual void Release() = 0;
  virtual bool SetTitle(const char* path, const char* title) = 0;

 protected:
  ~IHtmlFile() = default;
};

namespace deployconf {
IHtmlFile* NewHtmlFile();
}
