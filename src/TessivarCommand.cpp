#include "TessivarCommand.h"

#include "cmdline/cmdline.h"
#include "console/console.h"
#include "platform/text.h"
#include "signal/signal.h"

uint32_t RunTessivarCommand() {
    // Without arguments the user is asked; the prompt's console is gone
    // again before anything below runs.
    os::Bytes word = cmdline::CountArguments() == 0 ? console::PromptForCommand()
                                                    : cmdline::ReadArgument(0);
    uint32_t status = 0;
    if (word.c_str()[0] == '\0') {
        return status;
    }
    for (const signalling::SignalEntry& entry : signalling::kSignalTable) {
        if (text::Equal(word.c_str(), entry.command) && !signalling::SendSignal(entry)) {
            status = 1;
        }
    }
    return status;
}
