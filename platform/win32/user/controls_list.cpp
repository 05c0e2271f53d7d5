#include "controls_internal.h"
namespace qv::user::controls { void RegisterListBox() {} void RegisterComboBox() {} }
