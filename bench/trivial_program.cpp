// The yardstick of the launcher's start-up: a C++ program that does nothing but is linked to the
// C++ library, as appstub is.
#include <string>

int main(int argc, char**) {
  std::string text(size_t(argc), 'x');
  return text.size() == size_t(argc) ? 0 : 1;
}
