#pragma once
// Owners for SDL objects.
#include <SDL.h>

#include <memory>

struct SdlSurfaceFreer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct SdlTextureFreer {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct SdlRendererFreer {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct SdlWindowFreer {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceFreer>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlTextureFreer>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlRendererFreer>;
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowFreer>;

// An SDL thread that is waited for exactly once: by Wait(), or by the
// destructor when nobody did.
class CSdlThread {
public:
    CSdlThread() = default;
    ~CSdlThread() { Wait(); }
    CSdlThread(const CSdlThread&) = delete;
    CSdlThread& operator=(const CSdlThread&) = delete;

    // Starts fn with data; false when SDL could not create the thread.
    bool Start(SDL_ThreadFunction fn, const char* name, void* data = nullptr)
    {
        Wait();
        m_thread = SDL_CreateThread(fn, name, data);
        return m_thread != nullptr;
    }
    // Waits for the thread's end and forgets it; returns its status (0 when
    // there was no thread).
    int Wait()
    {
        int status = 0;
        if (m_thread)
            SDL_WaitThread(m_thread, &status);
        m_thread = nullptr;
        return status;
    }
    explicit operator bool() const { return m_thread != nullptr; }

private:
    SDL_Thread* m_thread = nullptr;
};
