#pragma once

struct gensio_os_funcs;

// The process's gensio event handling, shared by every gensio of the program; null when gensio
// cannot run. Any thread may call gensio; a thread waiting in the event handling is woken with
// a signal (SIGUSR1) when another one changes something, and the signal gets a handler that
// does nothing.
[[nodiscard]] gensio_os_funcs* GensioEvents();
