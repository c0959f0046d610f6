#include "handle_win.h"
#include "reader_limits.h"
#include "reader_process.h"
#include "utf16.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <windows.h>

namespace nuvro {

namespace {

[[noreturn]] void ThrowStartError(const std::string& program) {
    throw std::runtime_error("Unable to start the company reader " + program + ": error " +
                             std::to_string(GetLastError()));
}

std::string Describe(DWORD code) {
    // Crashes end with the exception's NTSTATUS, such as 0xC0000005, which reads best in
    // hexadecimal.
    if (code >= 0xC0000000) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
        return std::string("exception ") + text;
    }
    return "exit code " + std::to_string(code);
}

// A pipe name no other pipe of this machine has.
std::wstring UniquePipeName() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\nuvro-company-reader-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

// A pipe between the launcher and a reader: the launcher's end, overlapped, in ours (its
// direction ourAccess, PIPE_ACCESS_INBOUND or _OUTBOUND), and the reader's end, inheritable, with
// theirAccess (GENERIC_WRITE or GENERIC_READ).
THandle MakePipe(const std::string& program, DWORD ourAccess, DWORD theirAccess, THandle& ours) {
    const std::wstring name = UniquePipeName();
    ours.reset(CreateNamedPipeW(
        name.c_str(), ourAccess | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr));
    if (!Valid(ours)) {
        ThrowStartError(program);
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    THandle theirs(CreateFileW(name.c_str(), theirAccess, 0, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!Valid(theirs)) {
        ThrowStartError(program);
    }
    return theirs;
}

} // namespace

struct TReaderProcess::THandles {
    THandle Process;
    // Ends the reader when the launcher ends in any way: the system closes this handle then.
    THandle Job;
    THandle Input;  // the reader's standard input, written by the launcher
    THandle Output; // the reader's standard output: overlapped, so that waits can time out
    THandle ReadEvent;
    THandle WriteEvent;
    OVERLAPPED Read{};
    bool ReadPending = false;
    bool Ended = false;
    char Buffer[4096];
    std::string Ready;

    // Keeps one read pending on the output; what completes at once is kept in Ready.
    void StartRead() {
        while (!ReadPending && !Ended) {
            ResetEvent(ReadEvent.get());
            Read = OVERLAPPED{};
            Read.hEvent = ReadEvent.get();
            DWORD got = 0;
            if (ReadFile(Output.get(), Buffer, sizeof Buffer, &got, &Read)) {
                Ready.append(Buffer, got);
                continue;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                ReadPending = true;
            } else {
                Ended = true;
            }
        }
    }

    // Collects a finished read; true when something happened (bytes or the end).
    bool CollectRead() {
        if (!ReadPending) {
            return !Ready.empty() || Ended;
        }
        DWORD got = 0;
        if (GetOverlappedResult(Output.get(), &Read, &got, FALSE)) {
            ReadPending = false;
            Ready.append(Buffer, got);
            return true;
        }
        if (GetLastError() == ERROR_IO_INCOMPLETE) {
            return false;
        }
        ReadPending = false;
        Ended = true;
        return true;
    }
};

TReaderProcess::TReaderProcess(const std::string& program)
    : handles_(std::make_unique<THandles>()) {
    THandles& h = *handles_;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    // Both pipes are overlapped on the launcher's side, so that its sends and its waits for
    // answers can time out.
    THandle childInput = MakePipe(program, PIPE_ACCESS_OUTBOUND, GENERIC_READ, h.Input);
    h.WriteEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    THandle childOutput = MakePipe(program, PIPE_ACCESS_INBOUND, GENERIC_WRITE, h.Output);
    THandle childErrors(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    h.ReadEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));

    h.Job.reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    // The reader's committed memory: a damaged database must not take the machine's.
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(ReaderMemoryAllowance);
    if (h.Job) {
        SetInformationJobObject(h.Job.get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits);
    }

    // Only the reader's three standard handles are inherited, none of the launcher's others.
    HANDLE inherited[] = {childInput.get(), childOutput.get(), childErrors.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string attributeStorage(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        ThrowStartError(program);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput.get();
    startup.StartupInfo.hStdOutput = childOutput.get();
    startup.StartupInfo.hStdError = childErrors.get();
    startup.lpAttributeList = attributes;

    const auto wideProgram = Utf16FromUtf8(program);
    if (!wideProgram) {
        ThrowStartError(program);
    }
    const std::wstring& application = *wideProgram;
    std::wstring commandLine = L"\"" + application + L"\"";
    PROCESS_INFORMATION process{};
    // No console window: the reader is a console program started by a windowed one.
    const BOOL started =
        CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        ThrowStartError(program);
    }
    h.Process.reset(process.hProcess);
    THandle thread(process.hThread);
    // Put in the job before it runs, so that nothing it does happens outside it.
    if (h.Job) {
        AssignProcessToJobObject(h.Job.get(), process.hProcess);
    }
    ResumeThread(process.hThread);
}

TReaderProcess::~TReaderProcess() {
    Kill();
}

bool TReaderProcess::Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    THandles& h = *handles_;
    while (!bytes.empty()) {
        if (!h.Input) {
            return false;
        }
        OVERLAPPED write{};
        write.hEvent = h.WriteEvent.get();
        ResetEvent(write.hEvent);
        DWORD written = 0;
        if (!WriteFile(h.Input.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       &write)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                CloseInput();
                return false;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
            if (WaitForSingleObject(write.hEvent, wait) != WAIT_OBJECT_0) {
                CancelIoEx(h.Input.get(), &write);
            }
            // Waits for the cancel too: the system is done with the buffer only then.
            if (!GetOverlappedResult(h.Input.get(), &write, &written, TRUE)) {
                CloseInput();
                return false;
            }
        }
        bytes.remove_prefix(written);
    }
    return true;
}

std::optional<std::string> TReaderProcess::ReadAvailable() {
    THandles& h = *handles_;
    h.CollectRead();
    h.StartRead();
    if (!h.Ready.empty()) {
        return std::exchange(h.Ready, std::string());
    }
    if (h.Ended) {
        return std::nullopt;
    }
    return std::string();
}

TOutputWatch TReaderProcess::WatchOutput() {
    THandles& h = *handles_;
    h.StartRead();
    return TOutputWatch{reinterpret_cast<std::intptr_t>(h.ReadEvent.get()),
                        !h.Ready.empty() || h.Ended};
}

void TReaderProcess::CloseInput() {
    handles_->Input.reset();
}

std::optional<std::string> TReaderProcess::EndStatus() {
    THandles& h = *handles_;
    if (h.Process && WaitForSingleObject(h.Process.get(), 0) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    if (h.Process) {
        GetExitCodeProcess(h.Process.get(), &code);
    }
    return Describe(code);
}

std::string TReaderProcess::EndBy(std::chrono::steady_clock::time_point deadline) {
    THandles& h = *handles_;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    if (h.Process && WaitForSingleObject(h.Process.get(), wait) != WAIT_OBJECT_0) {
        TerminateProcess(h.Process.get(), 1);
        WaitForSingleObject(h.Process.get(), INFINITE);
    }
    DWORD code = 0;
    if (h.Process) {
        GetExitCodeProcess(h.Process.get(), &code);
    }
    Kill();
    return Describe(code);
}

void TReaderProcess::Kill() {
    THandles& h = *handles_;
    h.Input.reset();
    if (h.Process) {
        TerminateProcess(h.Process.get(), 1);
        WaitForSingleObject(h.Process.get(), INFINITE);
    }
    if (h.ReadPending) {
        CancelIoEx(h.Output.get(), &h.Read);
        DWORD got = 0;
        GetOverlappedResult(h.Output.get(), &h.Read, &got, TRUE);
        h.ReadPending = false;
    }
    h.Ended = true;
    h.Process.reset();
}

bool TReaderProcess::EndInTheBackground(std::chrono::steady_clock::time_point) {
    return false;
}

std::optional<std::size_t> WaitForOutput(const std::vector<TReaderProcess*>& readers,
                                         std::chrono::milliseconds timeout) {
    std::vector<HANDLE> events;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        TReaderProcess::THandles& h = *readers[i]->handles_;
        h.StartRead();
        if (!h.Ready.empty() || h.Ended) {
            return i;
        }
        events.push_back(h.ReadEvent.get());
    }
    if (events.empty()) {
        Sleep(static_cast<DWORD>(timeout.count()));
        return std::nullopt;
    }
    const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(),
                                                FALSE, static_cast<DWORD>(timeout.count()));
    if (result < WAIT_OBJECT_0 + events.size()) {
        return result - WAIT_OBJECT_0;
    }
    return std::nullopt;
}

} // namespace nuvro
