// Page functions the web build links in. SDL's sound code calls two of the
// runtime's helpers by name (autoResumeAudioContext: the sound starts at the
// player's first tap, click or key; dynCall: its mixing callback), which the
// runtime includes only when something depends on them.
mergeInto(LibraryManager.library, {
  rf_web_link_sound_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  rf_web_link_sound_helpers: function() {},
});
