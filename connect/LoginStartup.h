#pragma once
// The login step of the start-up: the login dialog filled from the settings and run
// modally. Its result is the dialog's (1 only after a successful login).

namespace core {
struct AppKernel;
}

namespace connection {

// Creates the login dialog without a parent, presets the server, user name, port
// ("%d" of the web port) and bit rate ("1200"), leaves the password empty and runs it.
int RunLoginDialog(core::AppKernel& kernel);

} // namespace connection
