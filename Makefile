# make run    builds the native program and starts the door locally in run/ (its data directory)
# make dist   builds the four programs in Release, stripped, into dist/ (vexil-linux-x86_64,
#             vexil-linux-aarch64, vexil-win64.exe, vexil-win32.exe) and checks them
# make test   installs what is missing, builds all four targets and runs every test
# make fuzz   fuzzes each libFuzzer target with a new seed, FUZZ_SECONDS (300) each, keeping the
#             corpus in build/sanitize/corpus
.PHONY: run test deps build dist fuzz

# make run's options: UTF-8 for the terminal; add -P<name> to skip the login prompt.
RUN_ARGS ?= -U

build:
	bash cmake/deps.sh native
	cmake -S . -B build/run -G Ninja -DVEXIL_TESTS=OFF -DVEXIL_BENCH=OFF >/dev/null
	cmake --build build/run --target vexil

run: build
	mkdir -p run
	cp build/run/vexil run/vexil
	cd run && ./vexil $(RUN_ARGS)

dist:
	bash cmake/deps.sh dist
	bash cmake/dist.sh

deps:
	bash cmake/deps.sh

test: deps
	bash cmake/test-all.sh

fuzz: deps
	TARGETS=fuzz FUZZ_MODE=random bash cmake/test-all.sh
