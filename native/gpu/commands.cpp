#include "gpu/commands.h"

#include "gpu/sensors.h"

namespace ovrel {

CommandTable gpu_commands() {
    return {
        {"gpu_sensors", {},
         [](Env& env, const Args&, Reply r) {
             // The files are quick but the tool may take its time: both off the main thread.
             env.worker.run([dir = env.settings.hwmon_dir, smi = env.settings.nvidia_smi,
                             r = std::move(r)]() -> Worker::MainThreadStep {
                 auto readings = read_hwmon(dir);
                 for (auto& g : read_smi(smi, kSmiLimit)) readings.push_back(std::move(g));
                 return [answer = sensors_json(readings), r] { r(Answer::success(answer)); };
             });
         }},
    };
}

}  // namespace ovrel
