// ZoetraWindowConfigurator: the common set-up of the application's titled windows, once per window.
#pragma once

class QWidget;

namespace zoetra::ZoetraWindowConfigurator {

enum class Kind { document, settings };

// Sets a top-level window up once: the wordmark centred in its header strip; for a settings window
// also the title-bar background behind the strip's views; a document window narrower than 960 is
// given 1280 x 800 and centred on its screen. Every configured window's frame follows the theme
// (WindowFrameTheme). Dialogs, tool, popup, tooltip and frameless windows
// and windows without a ZoetraHeaderStrip child are left alone and not counted as configured.
// Later calls for a configured window do nothing, whatever their kind. Main thread.
void configure(QWidget& window, Kind kind);
bool isConfigured(const QWidget& window);

// Styles the scrollers of every window, once per process.
void install();

}  // namespace zoetra::ZoetraWindowConfigurator
