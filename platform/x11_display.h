#pragma once
// Whether an X display answers: Xlib's own connection test, made once and
// closed again. name: the display to try (null: the one DISPLAY names).
bool XDisplayAnswers(const char* name = nullptr);
