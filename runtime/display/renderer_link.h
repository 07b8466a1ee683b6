// What the frame asks of the renderer without depending on its internals.
#pragma once

// After the error dialog's Yes: in full screen, show the window maximised again.
void Display_RestoreAfterDialog();
