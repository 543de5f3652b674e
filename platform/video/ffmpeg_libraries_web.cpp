// The browser build carries no film libraries: video_file.cpp is not built
// there, and the video player stands in (video_player_web.cpp).
