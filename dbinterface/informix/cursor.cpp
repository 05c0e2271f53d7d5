// Result cursors of the session.
#include "session.h"

// No request of this library opens a result cursor yet (prepare, execute and fetch come with
// their own handlers), so a session never has one to close.
void CloseCursor(RequestBlock*) {}
