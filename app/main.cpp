// rodeoflip: the game's executable and its sub-commands.
#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"Rodeo Flip: kick the rider from pad to pad, flip, land on the horse."};
    app.set_version_flag("--version", std::string("rodeoflip ") + RF_VERSION);
    CLI11_PARSE(app, argc, argv);
    std::cout << "Rodeo Flip " << RF_VERSION << "\n";
    return 0;
}
