// SPDX-License-Identifier: GPL-2.0-or-later
// The message box: a modal dialog window of our own on an X display (plain Xlib, its own
// connection, run on the calling thread), or standard error and the terminal without one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

MessageBoxHook PlatformMessageBoxHook = nullptr;

namespace {

constexpr int32_t DIALOG_MARGIN = 16;
constexpr int32_t DIALOG_LINE_GAP = 2;
constexpr int32_t DIALOG_BUTTON_GAP = 12;
constexpr int32_t DIALOG_BUTTON_MIN_WIDTH = 72;
constexpr int32_t DIALOG_BUTTON_PAD_X = 12;
constexpr int32_t DIALOG_BUTTON_PAD_Y = 5;
constexpr int32_t DIALOG_MIN_WIDTH = 200;
constexpr int32_t DIALOG_MAX_LINES = 64;
constexpr int32_t DIALOG_MAX_BUTTONS = 2;
// Metrics assumed when no font loads at all: the server's own default font is usually 6 x 13.
constexpr int32_t DIALOG_FALLBACK_CHAR_WIDTH = 6;
constexpr int32_t DIALOG_FALLBACK_ASCENT = 11;
constexpr int32_t DIALOG_FALLBACK_DESCENT = 2;
constexpr int32_t TERMINAL_ANSWER_SIZE = 64;
// With no window manager, how often the dialog takes back the keyboard or the top of the stack
// from another window; bounded so that two such dialogs cannot trade them for ever.
constexpr int32_t DIALOG_MAX_RECLAIMS = 16;

// Core fonts tried in order; "fixed" is an alias every X server with the base fonts has.
constexpr const char* DIALOG_FONTS[] = {
    "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1", "fixed", "6x13",
    "-*-*-medium-r-normal--*-120-*-*-*-*-iso8859-1",       "*",
};

struct ButtonLabel {
  const char* label;
  int32_t result;
};

constexpr ButtonLabel YES_NO_BUTTONS[] = {{"Yes", MESSAGE_BOX_YES}, {"No", MESSAGE_BOX_NO}};
constexpr ButtonLabel OK_BUTTONS[] = {{"OK", MESSAGE_BOX_OK}};

struct DialogButton {
  const char* label;
  int32_t result;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

struct TextLine {
  const char* start;
  int32_t length;
};

struct Dialog {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  unsigned long background = 0;
  unsigned long foreground = 0;
  unsigned long buttonFace = 0;
  int32_t ascent = DIALOG_FALLBACK_ASCENT;
  int32_t descent = DIALOG_FALLBACK_DESCENT;
  int32_t width = 0;
  int32_t height = 0;
  TextLine lines[DIALOG_MAX_LINES] = {};
  int32_t lineCount = 0;
  DialogButton buttons[DIALOG_MAX_BUTTONS] = {};
  int32_t buttonCount = 0;
  int32_t pressedButton = -1;
  bool focusTaken = false;
  bool unmanaged = false;  // no window manager runs on this screen
  bool keyboardHeld = false;
  bool pointerHeld = false;
  Window previousFocus = None;  // given back when the dialog closes
  int32_t reclaims = 0;
  Atom wmProtocols = None;
  Atom wmDeleteWindow = None;
};

// The answer when the dialog is dismissed without a choice: No, or OK for an OK-only box.
int32_t dismiss_result(int32_t buttons) {
  return buttons == MESSAGE_BOX_BUTTONS_YES_NO ? MESSAGE_BOX_NO : MESSAGE_BOX_OK;
}

int32_t text_width(const Dialog& dialog, const char* text, int32_t length) {
  if (dialog.font == nullptr) return length * DIALOG_FALLBACK_CHAR_WIDTH;
  return XTextWidth(dialog.font, text, length);
}

void split_lines(Dialog* dialog, const char* text) {
  const char* start = text;
  for (;;) {
    const char* end = std::strchr(start, '\n');
    const int32_t length = static_cast<int32_t>(end != nullptr ? end - start : std::strlen(start));
    if (dialog->lineCount < DIALOG_MAX_LINES) dialog->lines[dialog->lineCount++] = TextLine{start, length};
    if (end == nullptr) break;
    start = end + 1;
  }
}

unsigned long colour_or(Display* display, int screen, unsigned short red, unsigned short green, unsigned short blue,
                        unsigned long fallback) {
  XColor colour{};
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
  colour.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(display, DefaultColormap(display, screen), &colour) == 0) return fallback;
  return colour.pixel;
}

void load_font(Dialog* dialog) {
  for (const char* name : DIALOG_FONTS) {
    dialog->font = XLoadQueryFont(dialog->display, name);
    if (dialog->font != nullptr) break;
  }
  if (dialog->font != nullptr) {
    dialog->ascent = dialog->font->ascent;
    dialog->descent = dialog->font->descent;
  }
}

// Sizes the window from the text and the buttons, and places the buttons centred at the bottom.
void lay_out(Dialog* dialog, int32_t buttons) {
  const ButtonLabel* labels = buttons == MESSAGE_BOX_BUTTONS_YES_NO ? YES_NO_BUTTONS : OK_BUTTONS;
  dialog->buttonCount = buttons == MESSAGE_BOX_BUTTONS_YES_NO ? 2 : 1;
  const int32_t lineHeight = dialog->ascent + dialog->descent;

  int32_t textWidth = 0;
  for (int32_t i = 0; i < dialog->lineCount; ++i) {
    const int32_t w = text_width(*dialog, dialog->lines[i].start, dialog->lines[i].length);
    if (w > textWidth) textWidth = w;
  }
  int32_t buttonWidth = DIALOG_BUTTON_MIN_WIDTH;
  for (int32_t i = 0; i < dialog->buttonCount; ++i) {
    const int32_t w = text_width(*dialog, labels[i].label, static_cast<int32_t>(std::strlen(labels[i].label)));
    if (w + 2 * DIALOG_BUTTON_PAD_X > buttonWidth) buttonWidth = w + 2 * DIALOG_BUTTON_PAD_X;
  }
  const int32_t buttonHeight = lineHeight + 2 * DIALOG_BUTTON_PAD_Y;
  const int32_t rowWidth = dialog->buttonCount * buttonWidth + (dialog->buttonCount - 1) * DIALOG_BUTTON_GAP;

  int32_t width = textWidth > rowWidth ? textWidth : rowWidth;
  width += 2 * DIALOG_MARGIN;
  if (width < DIALOG_MIN_WIDTH) width = DIALOG_MIN_WIDTH;
  const int32_t textHeight = dialog->lineCount * lineHeight + (dialog->lineCount - 1) * DIALOG_LINE_GAP;
  dialog->width = width;
  dialog->height = DIALOG_MARGIN + textHeight + DIALOG_MARGIN + buttonHeight + DIALOG_MARGIN;

  int32_t x = (width - rowWidth) / 2;
  const int32_t y = dialog->height - DIALOG_MARGIN - buttonHeight;
  for (int32_t i = 0; i < dialog->buttonCount; ++i) {
    dialog->buttons[i] = DialogButton{labels[i].label, labels[i].result, x, y, buttonWidth, buttonHeight};
    x += buttonWidth + DIALOG_BUTTON_GAP;
  }
}

void set_atom_list(Display* display, Window window, const char* property, const char* const* names, int count) {
  Atom atoms[4] = {};
  for (int i = 0; i < count; ++i) atoms[i] = XInternAtom(display, names[i], False);
  XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms), count);
}

// Title, dialog type, modal and above states, fixed size, and the close protocol.
void set_window_properties(Dialog* dialog, const char* caption, int32_t x, int32_t y) {
  Display* display = dialog->display;
  const Window window = dialog->window;
  const int captionLength = static_cast<int>(std::strlen(caption));
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XStoreName(display, window, caption);
  XSetIconName(display, window, caption);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption), captionLength);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption), captionLength);

  constexpr const char* TYPE[] = {"_NET_WM_WINDOW_TYPE_DIALOG"};
  set_atom_list(display, window, "_NET_WM_WINDOW_TYPE", TYPE, 1);
  constexpr const char* STATES[] = {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE"};
  set_atom_list(display, window, "_NET_WM_STATE", STATES, 2);

  XSizeHints* size = XAllocSizeHints();
  if (size != nullptr) {
    size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->width = size->min_width = size->max_width = dialog->width;
    size->height = size->min_height = size->max_height = dialog->height;
    XSetWMNormalHints(display, window, size);
    XFree(size);
  }
  XWMHints* hints = XAllocWMHints();
  if (hints != nullptr) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(display, window, hints);
    XFree(hints);
  }
  XClassHint* classHint = XAllocClassHint();
  if (classHint != nullptr) {
    char name[] = "scatter-dialog";
    char className[] = "Scatter";
    classHint->res_name = name;
    classHint->res_class = className;
    XSetClassHint(display, window, classHint);
    XFree(classHint);
  }
  dialog->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  dialog->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &dialog->wmDeleteWindow, 1);
}

// The window that has the keyboard now, when it is another top-level window than the dialog.
void remember_focus(Dialog* dialog) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dialog->display, &focus, &revert);
  if (focus != None && focus != PointerRoot && focus != dialog->window) dialog->previousFocus = focus;
}

// Whether the window is a viewable child of the root (one that may take the focus).
bool viewable_top_level(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) found = children[i] == window;
  if (children != nullptr) XFree(children);
  if (!found) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The program's own window when it is shown, else None. NOTE: SDL is asked from the dialog's
// thread; it only reads the window it holds, and the program's thread, held in the dialog,
// changes no video mode meanwhile.
Window program_window(Display* display) {
  uintptr_t handle = 0;
  if (!Platform_WindowHandle(&handle) || handle == 0) return None;
  const Window window = static_cast<Window>(handle);
  return viewable_top_level(display, window) ? window : None;
}

bool open_dialog(Dialog* dialog, const char* caption, const char* text, int32_t buttons) {
  Display* display = dialog->display;
  const int screen = DefaultScreen(display);
  dialog->foreground = BlackPixel(display, screen);
  dialog->background = colour_or(display, screen, 0xE0E0, 0xE0E0, 0xE0E0, WhitePixel(display, screen));
  dialog->buttonFace = colour_or(display, screen, 0xF8F8, 0xF8F8, 0xF8F8, WhitePixel(display, screen));
  load_font(dialog);
  split_lines(dialog, text);
  lay_out(dialog, buttons);

  // A window manager is the one client that redirects the root window's structure requests.
  XWindowAttributes root{};
  if (XGetWindowAttributes(display, RootWindow(display, screen), &root) != 0) {
    dialog->unmanaged = (root.all_event_masks & SubstructureRedirectMask) == 0;
  }

  const int32_t x = (DisplayWidth(display, screen) - dialog->width) / 2;
  const int32_t y = (DisplayHeight(display, screen) - dialog->height) / 2;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = dialog->background;
  attributes.border_pixel = dialog->foreground;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                          VisibilityChangeMask | FocusChangeMask;
  remember_focus(dialog);
  dialog->window =
      XCreateWindow(display, RootWindow(display, screen), x > 0 ? x : 0, y > 0 ? y : 0,
                    static_cast<unsigned>(dialog->width), static_cast<unsigned>(dialog->height), 1, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
  if (dialog->window == 0) return false;
  set_window_properties(dialog, caption, x, y);

  dialog->gc = XCreateGC(display, dialog->window, 0, nullptr);
  if (dialog->gc == nullptr) return false;
  if (dialog->font != nullptr) XSetFont(display, dialog->gc, dialog->font->fid);
  XMapRaised(display, dialog->window);
  XFlush(display);
  return true;
}

void draw_dialog(const Dialog& dialog) {
  Display* display = dialog.display;
  const int32_t lineHeight = dialog.ascent + dialog.descent;
  XClearWindow(display, dialog.window);
  XSetForeground(display, dialog.gc, dialog.foreground);
  for (int32_t i = 0; i < dialog.lineCount; ++i) {
    const int32_t y = DIALOG_MARGIN + i * (lineHeight + DIALOG_LINE_GAP) + dialog.ascent;
    XDrawString(display, dialog.window, dialog.gc, DIALOG_MARGIN, y, dialog.lines[i].start, dialog.lines[i].length);
  }
  for (int32_t i = 0; i < dialog.buttonCount; ++i) {
    const DialogButton& button = dialog.buttons[i];
    XSetForeground(display, dialog.gc, dialog.buttonFace);
    XFillRectangle(display, dialog.window, dialog.gc, button.x, button.y, static_cast<unsigned>(button.width),
                   static_cast<unsigned>(button.height));
    XSetForeground(display, dialog.gc, dialog.foreground);
    XDrawRectangle(display, dialog.window, dialog.gc, button.x, button.y, static_cast<unsigned>(button.width - 1),
                   static_cast<unsigned>(button.height - 1));
    // The first button is the one Enter chooses: a second frame marks it.
    if (i == 0) {
      XDrawRectangle(display, dialog.window, dialog.gc, button.x + 1, button.y + 1,
                     static_cast<unsigned>(button.width - 3), static_cast<unsigned>(button.height - 3));
    }
    const int32_t length = static_cast<int32_t>(std::strlen(button.label));
    const int32_t labelX = button.x + (button.width - text_width(dialog, button.label, length)) / 2;
    const int32_t labelY = button.y + DIALOG_BUTTON_PAD_Y + dialog.ascent;
    XDrawString(display, dialog.window, dialog.gc, labelX, labelY, button.label, length);
  }
  XFlush(display);
}

int32_t button_at(const Dialog& dialog, int x, int y) {
  for (int32_t i = 0; i < dialog.buttonCount; ++i) {
    const DialogButton& b = dialog.buttons[i];
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return i;
  }
  return -1;
}

// With no window manager nobody gives the dialog the keyboard, so it takes it itself, once it
// can be focused (a focus request on a window that is not viewable is a protocol error). It also
// holds the keyboard while it is open: the program's own window forces the focus onto itself when
// it is shown, which may happen at any moment from the main thread, and a key typed meanwhile
// would be lost to it. For the same reason it holds the pointer: the program's window may be shown
// over it until it raises itself again, and a click on a button meanwhile would go to that window.
// Held with the events of its own windows reported as usual, a click anywhere else reaches the
// dialog at the same place relative to it.
void take_focus(Dialog* dialog) {
  if (dialog->focusTaken && ((dialog->keyboardHeld && dialog->pointerHeld) || !dialog->unmanaged)) return;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(dialog->display, dialog->window, &attributes) == 0) return;
  if (attributes.map_state != IsViewable) return;
  if (!dialog->focusTaken) {
    XSetInputFocus(dialog->display, dialog->window, RevertToPointerRoot, CurrentTime);
    dialog->focusTaken = true;
  }
  if (dialog->unmanaged && !dialog->keyboardHeld) {
    dialog->keyboardHeld =
        XGrabKeyboard(dialog->display, dialog->window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  }
  if (dialog->unmanaged && !dialog->pointerHeld) {
    dialog->pointerHeld = XGrabPointer(dialog->display, dialog->window, True, ButtonPressMask | ButtonReleaseMask,
                                       GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  }
  XFlush(dialog->display);
}

// The answer a key gives, or MESSAGE_BOX_FAILED for a key the dialog ignores.
int32_t key_result(XKeyEvent* event, int32_t buttons) {
  char typed[8] = {};
  KeySym sym = NoSymbol;
  XLookupString(event, typed, sizeof typed, &sym, nullptr);
  const bool yesNo = buttons == MESSAGE_BOX_BUTTONS_YES_NO;
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      return yesNo ? MESSAGE_BOX_YES : MESSAGE_BOX_OK;
    case XK_Escape:
      return dismiss_result(buttons);
    case XK_y:
    case XK_Y:
      return yesNo ? MESSAGE_BOX_YES : MESSAGE_BOX_FAILED;
    case XK_n:
    case XK_N:
      return yesNo ? MESSAGE_BOX_NO : MESSAGE_BOX_FAILED;
    case XK_space:
    case XK_o:
    case XK_O:
      return yesNo ? MESSAGE_BOX_FAILED : MESSAGE_BOX_OK;
    default:
      return MESSAGE_BOX_FAILED;
  }
}

// Waits for the answer; the calling thread does nothing else meanwhile.
int32_t run_dialog(Dialog* dialog, int32_t buttons) {
  for (;;) {
    XEvent event;
    XNextEvent(dialog->display, &event);
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) draw_dialog(*dialog);
        take_focus(dialog);
        break;
      case MapNotify:
        take_focus(dialog);
        break;
      // With no window manager nothing keeps a modal dialog in front: a window shown after it
      // (the program's own, say) would cover it and take the keyboard, so it takes both back.
      case VisibilityNotify:
        take_focus(dialog);
        if (dialog->unmanaged && event.xvisibility.state != VisibilityUnobscured &&
            dialog->reclaims < DIALOG_MAX_RECLAIMS) {
          ++dialog->reclaims;
          XRaiseWindow(dialog->display, dialog->window);
          XFlush(dialog->display);
        }
        break;
      case FocusOut:
        remember_focus(dialog);
        // While the dialog holds the keyboard a focus change arrives as NotifyWhileGrabbed.
        if (dialog->unmanaged && (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) &&
            event.xfocus.detail != NotifyInferior && dialog->reclaims < DIALOG_MAX_RECLAIMS) {
          ++dialog->reclaims;
          dialog->focusTaken = false;
          take_focus(dialog);
        }
        break;
      case KeyPress: {
        const int32_t result = key_result(&event.xkey, buttons);
        if (result != MESSAGE_BOX_FAILED) return result;
        break;
      }
      case ButtonPress:
        if (event.xbutton.button == Button1)
          dialog->pressedButton = button_at(*dialog, event.xbutton.x, event.xbutton.y);
        break;
      case ButtonRelease:
        // A click counts when the button is let go over the button it went down on.
        if (event.xbutton.button == Button1 && dialog->pressedButton >= 0 &&
            button_at(*dialog, event.xbutton.x, event.xbutton.y) == dialog->pressedButton) {
          return dialog->buttons[dialog->pressedButton].result;
        }
        dialog->pressedButton = -1;
        break;
      case ClientMessage:
        if (event.xclient.message_type == dialog->wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == dialog->wmDeleteWindow) {
          return dismiss_result(buttons);
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == dialog->window) {
          dialog->window = 0;
          return dismiss_result(buttons);
        }
        break;
      default:
        break;
    }
  }
}

void close_dialog(Dialog* dialog) {
  if (dialog->keyboardHeld) XUngrabKeyboard(dialog->display, CurrentTime);
  if (dialog->pointerHeld) XUngrabPointer(dialog->display, CurrentTime);
  // With no window manager the keyboard would otherwise fall to whatever is under the pointer.
  // It goes back to the window that had it, or else to the program's own window as it is now:
  // that window may have taken the keyboard before the dialog was shown (then the dialog never
  // saw it go), and SDL may have replaced the window that had it while the dialog was open.
  if (dialog->unmanaged && dialog->window != 0) {
    Window target = dialog->previousFocus;
    if (target == None || !viewable_top_level(dialog->display, target)) target = program_window(dialog->display);
    if (target != None) XSetInputFocus(dialog->display, target, RevertToPointerRoot, CurrentTime);
  }
  if (dialog->gc != nullptr) XFreeGC(dialog->display, dialog->gc);
  if (dialog->window != 0) XDestroyWindow(dialog->display, dialog->window);
  if (dialog->font != nullptr) XFreeFont(dialog->display, dialog->font);
  XCloseDisplay(dialog->display);
}

// Reads one answer line; the rest of a line longer than the buffer is dropped with it.
bool read_answer(char* answer, int size) {
  if (std::fgets(answer, size, stdin) == nullptr) return false;
  if (std::strchr(answer, '\n') == nullptr) {
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
    }
  }
  return true;
}

// Caption and text on standard error; a terminal on standard input may answer.
int32_t terminal_box(const char* caption, const char* text, int32_t buttons) {
  std::fprintf(stderr, "%s\n%s\n", caption, text);
  std::fflush(stderr);
  if (isatty(STDIN_FILENO) == 0) return dismiss_result(buttons);
  char answer[TERMINAL_ANSWER_SIZE];
  if (buttons != MESSAGE_BOX_BUTTONS_YES_NO) {
    std::fputs("Press Enter for OK: ", stderr);
    std::fflush(stderr);
    read_answer(answer, sizeof answer);
    return MESSAGE_BOX_OK;
  }
  for (;;) {
    std::fputs("[y/n] ", stderr);
    std::fflush(stderr);
    if (!read_answer(answer, sizeof answer)) return MESSAGE_BOX_NO;
    if (answer[0] == 'y' || answer[0] == 'Y') return MESSAGE_BOX_YES;
    if (answer[0] == 'n' || answer[0] == 'N') return MESSAGE_BOX_NO;
  }
}

// The X library's error handler is one for the whole process, and its default ends the process.
// The dialog touches a window of another connection (the one it gives the focus back to), which
// the program's own window code may destroy and create again at any moment; an error on the
// dialog's connection is therefore only noted, while errors of other connections go on to the
// handler that was in force.
std::atomic<Display*> DialogDisplay{nullptr};
XErrorHandler PreviousErrorHandler = nullptr;

int dialog_error_handler(Display* display, XErrorEvent* error) {
  if (display == DialogDisplay.load()) return 0;
  return PreviousErrorHandler != nullptr ? PreviousErrorHandler(display, error) : 0;
}

}  // namespace

int32_t Platform_MessageBox(const char* caption, const char* text, int32_t buttons) {
  if (PlatformMessageBoxHook != nullptr) return PlatformMessageBoxHook(caption, text, buttons);
  const char* name = std::getenv("DISPLAY");
  Display* display = name != nullptr && name[0] != '\0' ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) return terminal_box(caption, text, buttons);

  Dialog dialog;
  dialog.display = display;
  DialogDisplay.store(display);
  PreviousErrorHandler = XSetErrorHandler(dialog_error_handler);
  int32_t result = MESSAGE_BOX_FAILED;
  if (open_dialog(&dialog, caption, text, buttons)) result = run_dialog(&dialog, buttons);
  // Errors of the last requests arrive before the handler goes back.
  XSync(display, False);
  close_dialog(&dialog);
  XSetErrorHandler(PreviousErrorHandler);
  DialogDisplay.store(nullptr);
  return result;
}
